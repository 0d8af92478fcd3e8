// The summary `qvhost info` prints for a person: describeFile's object in words, every coded
// value by its meaning with the value beside it, file texts made safe for a terminal.
#ifndef HOST_INFO_INFO_SUMMARY_H
#define HOST_INFO_INFO_SUMMARY_H

#include <string>

#include "host/info/json_text.h"

// Images are numbered from 0 in visit order, as `render` numbers them.
std::string summarise(const Json& info);

#endif

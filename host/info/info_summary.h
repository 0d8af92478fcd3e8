// The summary `qvhost info` prints for a person: the file's record in words, every coded
// value by its meaning with the value beside it, file texts made safe for a terminal.
#ifndef HOST_INFO_INFO_SUMMARY_H
#define HOST_INFO_INFO_SUMMARY_H

#include <string>

#include "host/info/info_record.h"

// Images are numbered from 0 in visit order, as `render` numbers them.
std::string summarise(const FileRecord& record);

#endif

// The JSON object of `qvhost info --json`: a view of the file's record (info_record.h). Its
// format is fixed: keys in this order, answers under their key numbers, and "whyNotOpened"
// after "opened" (and "pageCount") for a file not opened.
#ifndef HOST_INFO_INFO_JSON_H
#define HOST_INFO_INFO_JSON_H

#include <ostream>

#include "host/info/info_record.h"
#include "host/info/json_text.h"

// Writes the object as the JSON library writes it with an indent of 2, one image at a time, so
// that a file of many pages is never held as one document. Invalid UTF-8 (a path's bytes) is
// written as the library's handler says.
void writeInfoJson(std::ostream& out, const FileRecord& record,
                   Json::error_handler_t invalidUtf8 = Json::error_handler_t::strict);

#endif

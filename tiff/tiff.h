// The TIFF reading core, in one include.
#ifndef TIFF_TIFF_H
#define TIFF_TIFF_H

#include "byte_order.h"
#include "data_access.h"
#include "directory.h"
#include "directory_reader.h"
#include "geometry.h"
#include "open_close.h"
#include "tag_table.h"
#include "tags.h"
#include "tiff_file.h"

#endif

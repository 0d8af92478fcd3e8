// `qvhost render`: the images of a file as PNG pictures, as a viewer shows them.
//
// Reading goes through the module's interfaces (image_blocks.h), in order, on the image's
// worker; each band of strips or tiles is decoded (band_decoding.h, one decoding step per block,
// block_coding.h) and converted to pixels (pixel_conversion.h, a pure function) as a task on
// the run's pool (work_pool.h); the PNG writer takes the bands in order (png_writer.h), unless
// the image's orientation needs the whole picture first, and compresses its own bands on the
// pool too; image_plan.h works out what one image takes and image_rendering.h does it. renderFile
// picks the images, shares them among its workers within one memory bound, and tells what it did in
// image order.
#ifndef HOST_RENDER_RENDER_H
#define HOST_RENDER_RENDER_H

#include <ostream>
#include <string>

#include "host/render/render_options.h"
#include "host/session/module_loader.h"
#include "host/support/run_outcome.h"

// Writes DIR/image<k>.png for each image k (in visit order: pages, then the reduced image) asked
// for that it can render, and tells on report one line per image, in image order whatever the
// order the workers finish in: the file written (with a note of what damaged blocks cost it), or
// why the image was not rendered or not written, or that it was interrupted. DIR is made when
// the first file is about to be written. Returns what the images came to (run_outcome.h); when
// none could be rendered at all (the module does not open the file, or the page or reduced image
// asked for is not in it), error says why.
RunOutcome renderFile(LoadedModule& module, QvStream& stream, const std::string& dir,
                      const RenderOptions& options, std::ostream& report, std::string& error);

#endif

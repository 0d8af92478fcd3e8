"""Writes Deflate TIFF files with tifffile (an independent writer), each beside the samples it
holds: NAME.tif and NAME.raw (the samples in the file's byte order, planes one after another).

    make_deflate_files.py FOLDER
"""
import os
import sys

import numpy as np
import tifffile


def samples(shape, dtype, seed):
    """Smooth ramps with noise, so that the predictor and Deflate both have work to do."""
    rng = np.random.default_rng(seed)
    top = np.iinfo(dtype).max
    ramp = np.linspace(0, 1, int(np.prod(shape))).reshape(shape)
    noise = rng.integers(0, 7, size=shape)
    return ((ramp * top).astype(np.uint64) + noise).astype(np.uint64).clip(0, top).astype(dtype)


# name, shape, dtype, byte order, predictor, extra tifffile arguments
FILES = [
    ("rgb8", (45, 70, 3), np.uint8, "<", False, {}),
    ("rgb8-predictor", (45, 70, 3), np.uint8, "<", True, {}),
    ("gray16-predictor-le", (33, 51), np.uint16, "<", True, {}),
    ("gray16-predictor-be", (33, 51), np.uint16, ">", True, {}),
    ("rgba16-predictor-be", (20, 30, 4), np.uint16, ">", True, {}),
    ("gray32-predictor-le", (17, 29), np.uint32, "<", True, {}),
    ("gray32-predictor-be", (17, 29), np.uint32, ">", True, {}),
    ("rgb8-predictor-tiled", (40, 50, 3), np.uint8, "<", True, {"tile": (16, 32)}),
    ("rgb8-predictor-planar", (3, 30, 40), np.uint8, ">", True, {"planarconfig": "separate"}),
]


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for seed, (name, shape, dtype, order, predictor, extra) in enumerate(FILES):
        data = samples(shape, dtype, seed)
        args = dict(compression="zlib", predictor=predictor, byteorder=order, **extra)
        if "tile" not in extra:
            args["rowsperstrip"] = 7
        photometric = "rgb" if len(shape) == 3 else "minisblack"
        tifffile.imwrite(os.path.join(folder, name + ".tif"), data, photometric=photometric, **args)
        # The tiled file's picture is the picture, not its tiles: rows of the whole image.
        with open(os.path.join(folder, name + ".raw"), "wb") as out:
            out.write(data.astype(data.dtype.newbyteorder(order)).tobytes())
    with open(os.path.join(folder, "written"), "w") as done:
        done.write("\n".join(f[0] for f in FILES) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])

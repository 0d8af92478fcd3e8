#!/usr/bin/env bash
# Makes the host developer's kit: builds the 32-bit and the 64-bit DLLs, the module and the
# decoders (presets windows and windows64), and gathers them with the headers, the decoders'
# .def file, kit/README.md and the example host into build/kit/qvtiff-kit/, zipped as
# build/kit/qvtiff-kit.zip. The packages come first: scripts/install-deps.sh run test windows.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/fetch-libdeflate-source.sh
for preset in windows windows64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target qvtiff qvdecode_c
done

kit=build/kit/qvtiff-kit
rm -rf build/kit
mkdir -p "$kit/x86" "$kit/x64" "$kit/example"
cp build/windows/bin/qvtiff.dll build/windows/bin/qvdecode.dll "$kit/x86/"
cp build/windows64/bin/qvtiff.dll build/windows64/bin/qvdecode.dll "$kit/x64/"
cp shell/qv_interfaces.h decode/qv_decode.h decode/qvdecode.def kit/README.md "$kit/"
cp kit/example/example_host.cpp kit/example/kit_windows.h kit/example/file_stream.h \
    kit/example/page_layout.h kit/example/page_picture.h "$kit/example/"
(cd build/kit && cmake -E tar cf qvtiff-kit.zip --format=zip qvtiff-kit)
echo "kit: $kit and build/kit/qvtiff-kit.zip"

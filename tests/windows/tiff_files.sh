# Sourced by the comparison scripts: tiff_files FOLDER... sets the array files to every .tif and
# .tiff file in the folders, and fails when there is none.
tiff_files() {
    files=()
    local folder file
    for folder in "$@"; do
        for file in "$folder"/*.tif "$folder"/*.tiff; do
            [ -e "$file" ] && files+=("$file")
        done
    done
    [ ${#files[@]} -gt 0 ] || { echo "no files in $*"; return 1; }
}

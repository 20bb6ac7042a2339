#!/usr/bin/env bash
# Photographs the upload dialog in its states under Xvfb, against the tests' fake service:
#   scripts/upload-shots.sh [build-dir]
# writes <build-dir>/window-shots/upload-signed-in.png, upload-join-group.png,
# upload-running.png and upload-done.png.
exec "$(dirname "${BASH_SOURCE[0]}")/gallery-shots.sh" pigmora_upload_gallery "$@"

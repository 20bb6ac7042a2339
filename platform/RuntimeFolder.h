// The per-user runtime folder the XDG base directories call XDG_RUNTIME_DIR. Qt warns on
// every start where it is not set and then falls back to /tmp/runtime-<user>; the programs
// set one of their own first, before any Qt object exists:
// <tmp>/pigmora-runtime-<uid>, a folder of this user's alone (mode 0700). A path that
// another user holds, or that is not a plain folder, is never used: a fresh private folder
// is made instead. Nothing changes when XDG_RUNTIME_DIR is set.
#pragma once

namespace pigmora {

void UsePrivateRuntimeFolderWhenUnset();

}  // namespace pigmora

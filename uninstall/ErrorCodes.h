// The result codes of the uninstall steps: the Windows error numbers the product's steps
// have always returned, 0 for success.
#pragma once

namespace pigmora::uninstall {

inline constexpr int kSuccess = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kDirectoryNotEmpty = 145;
inline constexpr int kBadPathName = 161;
inline constexpr int kNotFound = 1168;
inline constexpr int kNotAuthenticated = 1244;

// The code for an errno value of a failed file operation.
int ErrorFromErrno(int error);

}  // namespace pigmora::uninstall

# The install's first step (run by `cmake --install`, before anything is copied): a build that
# lacks a part the install copies stops the install here, naming the command that builds it, so
# the prefix is never left half filled. It also notes which folders of the layout the install
# is about to make, for the registration step to record (the uninstaller removes them again
# when they are empty).
#   pigmora_build_dir     the build folder (set by the install code before this script)
#   PIGMORA_INSTALL_PARTS the list of parts, by default the one the build generated
if(NOT DEFINED PIGMORA_INSTALL_PARTS)
  set(PIGMORA_INSTALL_PARTS "${pigmora_build_dir}/uninstall/InstallParts.cmake")
endif()
# Sets pigmora_product and pigmora_parts: pairs of the target that builds a part and the file.
include("${PIGMORA_INSTALL_PARTS}")

set(pigmora_missing_files "")
set(pigmora_missing_targets "")
list(LENGTH pigmora_parts pigmora_count)
math(EXPR pigmora_last "${pigmora_count} - 1")
foreach(i RANGE 0 ${pigmora_last} 2)
  math(EXPR j "${i} + 1")
  list(GET pigmora_parts ${i} pigmora_target)
  list(GET pigmora_parts ${j} pigmora_file)
  if(NOT EXISTS "${pigmora_file}")
    list(APPEND pigmora_missing_files "${pigmora_file}")
    list(APPEND pigmora_missing_targets "${pigmora_target}")
  endif()
endforeach()
if(pigmora_missing_files)
  list(REMOVE_DUPLICATES pigmora_missing_targets)
  list(JOIN pigmora_missing_files "\n  " pigmora_files_text)
  list(JOIN pigmora_missing_targets " " pigmora_targets_text)
  message(FATAL_ERROR
    "The build in ${pigmora_build_dir} lacks parts that the install copies:\n  "
    "${pigmora_files_text}\n"
    "Nothing was installed. Build them first with\n"
    "  cmake --build \"${pigmora_build_dir}\" --target ${pigmora_targets_text}\n"
    "(or build everything with scripts/setup.sh \"${pigmora_build_dir}\"), then install again.")
endif()

set(pigmora_install_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(pigmora_made_folders "")
foreach(pigmora_folder "" "/bin" "/lib" "/lib/Corvane" "/lib/Corvane/${pigmora_product}"
    "/share" "/share/Corvane" "/share/Corvane/${pigmora_product}" "/share/applications")
  if(NOT IS_DIRECTORY "${pigmora_install_root}${pigmora_folder}")
    list(APPEND pigmora_made_folders "${pigmora_install_root}${pigmora_folder}")
  endif()
endforeach()

# The include rule, run by the build for each layer (cmake -P):
# every quoted include of the layer's files names a header as LAYER/File.h,
# where LAYER is the layer's own folder or one of the folders it may use.
# A relative include ("../reports/X.h", "./X.h"), a bare "X.h" and a folder
# the layer does not link (the compiler would find each of them beside the
# including file, past the layer's link tree) fail the build.
#
#   SOURCE_ROOT  the src/ folder
#   ALSO_ROOT    optional: a second folder the headers may be in (tests/)
#   FILES        the files to check, separated by |
#   FOLDERS      the folders the layer may name, separated by |
#   STAMP        written when every include keeps the rule
#
# Includes in angle brackets are left to the compiler: they are searched only
# in the layer's link tree, which holds the visible folders alone.

cmake_policy(VERSION 3.20)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")
set(faults)
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH shown "${SOURCE_ROOT}/.." "${file}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" named "${line}")
    get_filename_component(folder "${named}" DIRECTORY)
    set(reason)
    if(named MATCHES "(^|/)\\.\\.?(/|$)" OR IS_ABSOLUTE "${named}")
      set(reason "is relative (name it as LAYER/File.h)")
    elseif(folder STREQUAL "")
      set(reason "names no layer (name it as LAYER/File.h)")
    elseif(NOT folder IN_LIST folders)
      list(JOIN folders ", " visible)
      set(reason "names a layer this one does not use (it may name ${visible})")
    elseif(NOT EXISTS "${SOURCE_ROOT}/${named}" AND NOT (ALSO_ROOT AND EXISTS "${ALSO_ROOT}/${named}"))
      set(reason "names no header of its layer")
    endif()
    if(reason)
      list(APPEND faults "${shown}: #include \"${named}\" ${reason}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that break the layering:\n  ${text}")
endif()
file(WRITE "${STAMP}" "")

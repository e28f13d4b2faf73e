# Writes the program's export list (a linker --dynamic-list) from the window
# module: the program links the C++ library and unwinder in, and the module,
# loaded later, must use the program's own, so that an exception the module
# throws is caught by the same runtime that threw it.
#
# The runtime's core (throw, catch, personality, unwinder, operator new and
# delete, the stream set-up's reference count) is exported whole; of the C++
# library's other symbols only those the module imports. The loader then has
# some eighty symbols to look through at every start instead of thousands.
#
#   cmake -DNM=nm -DMODULE=lumaret-window.so -DOUTPUT=program-exports.list -P ProgramExports.cmake
set(whole
  "__cxa_*" "__gxx_personality_v0" "__gcc_personality_v0" "_Unwind_*" "__dynamic_cast"
  "_Zn*" "_Zd*" "_ZNSt8ios_base4Init*")
set(imported
  "_ZSt*" "_ZNSt*" "_ZNKSt*" "_ZN9__gnu_cxx*" "_ZNK9__gnu_cxx*" "_ZN10__cxxabiv1*" "_ZNK10__cxxabiv1*"
  "_ZTI*" "_ZTS*" "_ZTV*" "_ZTT*" "_ZGVNSt*")

execute_process(COMMAND "${NM}" -D --undefined-only "${MODULE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols ${MODULE} imports")
endif()

set(patterns "")
foreach(glob IN LISTS imported)
  string(REPLACE "*" ".*" pattern "${glob}")
  list(APPEND patterns "^${pattern}$")
endforeach()

string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(NOT line MATCHES "^U +([^ @]+)")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  foreach(pattern IN LISTS patterns)
    if(name MATCHES "${pattern}")
      list(APPEND names "${name}")
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(text "{\n")
foreach(glob IN LISTS whole)
  string(APPEND text "  ${glob};\n")
endforeach()
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
# Written only when it changes, so that the program is linked again only then.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

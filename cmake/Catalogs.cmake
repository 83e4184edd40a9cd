# Message catalogs: one way to compile a .po file, for the program's
# catalogs and the tests' own.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

# quillon_compile_catalog(PO MO [COMMENT text]): the command that makes MO
# from PO with `msgfmt --check`.
function(quillon_compile_catalog po mo)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMMENT" "")
  get_filename_component(dir "${mo}" DIRECTORY)
  if(NOT arg_COMMENT)
    set(arg_COMMENT "Compiling ${po}")
  endif()
  add_custom_command(OUTPUT "${mo}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${MSGFMT_EXECUTABLE} --check -o "${mo}" "${po}"
    DEPENDS "${po}"
    COMMENT "${arg_COMMENT}")
endfunction()

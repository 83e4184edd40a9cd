# Message catalogs: one way to compile a .po file, for the program's
# catalogs and the tests' own.
include_guard(GLOBAL)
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

# quillon_catalogs(TARGET DOMAIN LANGUAGE...): <lang>.po of the calling
# folder compiled into locale/<lang>/LC_MESSAGES/<domain>.mo of the stage
# tree and installed below the data directory; TARGET, built by default,
# compiles them all.
function(quillon_catalogs target domain)
  set(catalogs "")
  foreach(lang IN LISTS ARGN)
    set(mo "${QUILLON_STAGE_DATADIR}/locale/${lang}/LC_MESSAGES/${domain}.mo")
    quillon_compile_catalog("${CMAKE_CURRENT_SOURCE_DIR}/${lang}.po" "${mo}"
      COMMENT "Compiling the ${lang} catalog of ${domain}")
    list(APPEND catalogs "${mo}")
    install(FILES "${mo}" DESTINATION "${QUILLON_INSTALL_DATADIR}/locale/${lang}/LC_MESSAGES")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${catalogs})
endfunction()

# Message catalogs: <lang>.po of the calling folder compiled into
# locale/<lang>/LC_MESSAGES/<domain>.mo of the stage tree, and installed
# below the data directory.
include_guard(GLOBAL)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

# quillon_catalogs(TARGET DOMAIN LANGUAGE...): TARGET, built by default,
# compiles them all.
function(quillon_catalogs target domain)
  set(catalogs "")
  foreach(lang IN LISTS ARGN)
    set(po "${CMAKE_CURRENT_SOURCE_DIR}/${lang}.po")
    set(dir "${QUILLON_STAGE_DATADIR}/locale/${lang}/LC_MESSAGES")
    add_custom_command(OUTPUT "${dir}/${domain}.mo"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${MSGFMT_EXECUTABLE} --check -o "${dir}/${domain}.mo" "${po}"
      DEPENDS "${po}"
      COMMENT "Compiling the ${lang} catalog of ${domain}")
    list(APPEND catalogs "${dir}/${domain}.mo")
    install(FILES "${dir}/${domain}.mo" DESTINATION "${QUILLON_INSTALL_DATADIR}/locale/${lang}/LC_MESSAGES")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${catalogs})
endfunction()

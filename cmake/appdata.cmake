# Lays out the app home's sys/ folder beside the programs: everything in
# resources/sys is copied, and the files that are generated (the alarm
# database, the shape library) are made from their sources in the repo.
set(RW_SYS_DIR ${RW_APP_HOME}/sys)
file(GLOB_RECURSE RW_SYS_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/sys/*)
set(RW_SYS_OUTPUTS)
foreach(src ${RW_SYS_RESOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources/sys ${src})
  set(dst ${RW_SYS_DIR}/${rel})
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${dst}
    DEPENDS ${src} VERBATIM)
  list(APPEND RW_SYS_OUTPUTS ${dst})
endforeach()

# --- generated files -------------------------------------------------------
# (each generator appends its output to RW_SYS_OUTPUTS)
file(GLOB RW_APPDATA_GENERATORS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/appdata_*.cmake)
foreach(gen ${RW_APPDATA_GENERATORS})
  include(${gen})
endforeach()

add_custom_target(rw_appdata ALL DEPENDS ${RW_SYS_OUTPUTS})

# scripts/make-home copies a fresh sys/ into any folder; this is the same
# thing as a target: cmake --build . --target home -- HOME_DIR=...

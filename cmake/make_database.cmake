# cmake -DSQLITE3=... -DSCHEMA=... -DOUTPUT=... -P make_database.cmake
# Builds OUTPUT from scratch: a stale file would keep rows and tables the
# schema no longer has, and a failed run must not leave a half-built file.
get_filename_component(_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
set(_tmp ${OUTPUT}.tmp)
file(REMOVE ${_tmp} ${OUTPUT})
execute_process(COMMAND ${SQLITE3} -bail ${_tmp}
  INPUT_FILE ${SCHEMA}
  RESULT_VARIABLE _rc
  ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  file(REMOVE ${_tmp})
  message(FATAL_ERROR "sqlite3 failed on ${SCHEMA}: ${_err}")
endif()
file(RENAME ${_tmp} ${OUTPUT})

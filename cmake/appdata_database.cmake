# sys/TWdata.adt: the alarm and language database, made from the schema
# script with the sqlite3 command-line tool (scripts/install-deps installs it).
find_program(RW_SQLITE3 sqlite3 REQUIRED)
set(RW_DATABASE_SCHEMA ${CMAKE_SOURCE_DIR}/resources/schema/TWdata.sql)
add_custom_command(OUTPUT ${RW_SYS_DIR}/TWdata.adt
  COMMAND ${CMAKE_COMMAND} -DSQLITE3=${RW_SQLITE3} -DSCHEMA=${RW_DATABASE_SCHEMA}
          -DOUTPUT=${RW_SYS_DIR}/TWdata.adt -P ${CMAKE_SOURCE_DIR}/cmake/make_database.cmake
  DEPENDS ${RW_DATABASE_SCHEMA} ${CMAKE_SOURCE_DIR}/cmake/make_database.cmake
  COMMENT "Building sys/TWdata.adt"
  VERBATIM)
list(APPEND RW_SYS_OUTPUTS ${RW_SYS_DIR}/TWdata.adt)

# The shape library sys/NewTarnwickLib.lib: one device shape whose picture is
# resources/shapes/NewTarnwickLib.svg. Included by appdata.cmake it adds the
# build step; the build step runs this same file in script mode (-P) to write
# the library, so the size and the connection points live in one place.
#
# Connection points are in shape units (the picture is 76 x 44 at zoom 1):
# 1 and 18 sit at the centre and anchor the connector lines (which are drawn
# behind the devices), 2..17 run clockwise round the edge from the top left.

if(CMAKE_SCRIPT_MODE_FILE)
  set(width 76)
  set(height 44)
  set(points
    "1 38 22" "2 0 0" "3 19 0" "4 38 0" "5 57 0" "6 76 0" "7 76 11" "8 76 22" "9 76 33"
    "10 76 44" "11 57 44" "12 38 44" "13 19 44" "14 0 44" "15 0 33" "16 0 22" "17 0 11"
    "18 38 22")

  set(point_json "")
  foreach(p IN LISTS points)
    string(REPLACE " " ";" fields "${p}")
    list(GET fields 0 n)
    list(GET fields 1 x)
    list(GET fields 2 y)
    if(point_json)
      string(APPEND point_json ",")
    endif()
    string(APPEND point_json "{\"n\":${n},\"x\":${x},\"y\":${y}}")
  endforeach()

  # A JSON string literal of the SVG text (string(JSON SET) takes JSON values).
  file(READ "${SVG}" svg)
  string(REPLACE "\\" "\\\\" svg "${svg}")
  string(REPLACE "\"" "\\\"" svg "${svg}")
  string(REPLACE "\r" "\\r" svg "${svg}")
  string(REPLACE "\n" "\\n" svg "${svg}")
  string(REPLACE "\t" "\\t" svg "${svg}")

  set(json "{\"format\":\"ringwatch-shape-library\",\"version\":1,\"shapes\":{}}")
  string(JSON json SET "${json}" shapes NewTarnwickLib
         "{\"width\":${width},\"height\":${height},\"points\":[${point_json}]}")
  string(JSON json SET "${json}" shapes NewTarnwickLib svg "\"${svg}\"")
  file(WRITE "${OUT}" "${json}\n")
  return()
endif()

set(RW_SHAPELIB_SVG ${CMAKE_SOURCE_DIR}/resources/shapes/NewTarnwickLib.svg)
set(RW_SHAPELIB_OUT ${RW_SYS_DIR}/NewTarnwickLib.lib)
add_custom_command(OUTPUT ${RW_SHAPELIB_OUT}
  COMMAND ${CMAKE_COMMAND} -DSVG=${RW_SHAPELIB_SVG} -DOUT=${RW_SHAPELIB_OUT} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${RW_SHAPELIB_SVG} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Writing the shape library NewTarnwickLib.lib"
  VERBATIM)
list(APPEND RW_SYS_OUTPUTS ${RW_SHAPELIB_OUT})

# Writes a glyph sheet (fonts/*.sheet, the form tools/fonttool/fontio.h
# describes) as a C++ header of ink bits, for code that draws text without
# reading a font file:
#
#   cmake -DSHEET=fonts/default.sheet -DOUT=font_rows.h -DNAME=kFont -P sheet-header.cmake
#
# The header holds NAMERows[128][HEIGHT], bit c of a row set where column c
# has ink ('#'), and NAMEWidth and NAMEHeight. Sheets with rows of '#' and '.'
# at most 8 cells wide are taken; anything else stops with an error.
file(READ "${SHEET}" text)
# Only digits, the words that matter and the cells are read: every other
# character (';' starts comments and may be a label, brackets and
# backslashes mean something in CMake's lists) becomes '_'.
string(REGEX REPLACE "[^a-z0-9.# \n-]" "_" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(width 0)
set(height 0)
set(code -1)
foreach(line IN LISTS lines)
  if(line MATCHES "^width ([0-9]+)")
    set(width ${CMAKE_MATCH_1})
  elseif(line MATCHES "^height ([0-9]+)")
    set(height ${CMAKE_MATCH_1})
  elseif(line MATCHES "^glyph ([0-9]+)")
    set(code ${CMAKE_MATCH_1})
    set(rows "")
  elseif(code GREATER_EQUAL 0 AND line MATCHES "^[.#]+$")
    string(LENGTH "${line}" length)
    if(NOT length EQUAL width OR width GREATER 8)
      message(FATAL_ERROR "${SHEET}: glyph ${code}: a row of ${length} cells, not ${width} (at most 8)")
    endif()
    set(bits 0)
    math(EXPR last "${width} - 1")
    foreach(column RANGE ${last})
      string(SUBSTRING "${line}" ${column} 1 cell)
      if(cell STREQUAL "#")
        math(EXPR bits "${bits} | (1 << ${column})")
      endif()
    endforeach()
    list(APPEND rows ${bits})
    list(LENGTH rows count)
    if(count EQUAL height)
      string(REPLACE ";" ", " glyph_${code} "${rows}")
      set(code -1)
    endif()
  endif()
endforeach()
if(height LESS 1 OR width LESS 1)
  message(FATAL_ERROR "${SHEET}: no width and height")
endif()

set(out "// Made from ${SHEET} by cmake/sheet-header.cmake.\n#pragma once\n\n")
string(APPEND out "constexpr int ${NAME}Width = ${width};\nconstexpr int ${NAME}Height = ${height};\n")
string(APPEND out "constexpr unsigned char ${NAME}Rows[128][${height}] = {\n")
foreach(c RANGE 127)
  if(DEFINED glyph_${c})
    string(APPEND out "    {${glyph_${c}}},  // ${c}\n")
  else()
    string(APPEND out "    {},\n")
  endif()
endforeach()
string(APPEND out "};\n")
file(WRITE "${OUT}" "${out}")

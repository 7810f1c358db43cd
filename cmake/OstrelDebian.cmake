# OstrelDebian.cmake: what a Debian package holds beyond the install tree,
# run by cpack (CPACK_PRE_BUILD_SCRIPTS) in the staged tree before each
# package is made, and doing something for the .deb only:
# - the manual pages compressed (gzip -9n: no name or time inside, so the
#   same pages give the same bytes);
# - usr/share/doc/ostrel/copyright, in Debian's machine-readable form, from
#   LICENSE, which it replaces there;
# - usr/share/doc/ostrel/changelog.gz, Debian's changelog made from
#   CHANGELOG.md, which stays there too, as the README links it (lintian
#   has nothing against the pair).
#
# CHANGELOG.md is read by these rules, and cpack fails, naming the line,
# where a line breaks them:
# - what comes before the first version heading (the title and the
#   introduction) is not carried over;
# - every "## " line is a version heading, "## VERSION (YYYY-MM-DD HH:MM
#   UTC)", newest first; it becomes the entry's first line, "ostrel
#   (VERSION) unstable; urgency=medium", and its last, " -- MAINTAINER
#   DATE" with the date in Debian's form ("Sat, 19 Dec 2026 04:00:00
#   +0000") and the maintainer CPACK_PACKAGE_CONTACT;
# - below a version heading each "- " line begins a change and the lines
#   indented by two blanks continue it; blank lines may separate them;
#   there is nothing else (no other heading, no paragraph, no nested list)
#   and at least one change;
# - a change becomes one "  * " item: its lines joined by one blank, its
#   backticks dropped, wrapped at 80 columns with continuation lines
#   indented by four blanks (a word too long for that is refused).
# The same CHANGELOG.md gives the same changelog.gz, byte for byte.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/ostrel")
set(source "${CPACK_OSTREL_SOURCE_DIR}")

# Runs gzip -9n on the file, which it replaces with file.gz.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "gzip could not compress ${file} (${status})")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

# The license as the copyright file's License paragraph: each line behind
# one blank, an empty line as " .".
file(READ "${source}/LICENSE" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" found "${license}")
set(OSTREL_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "\n${license}")
string(REPLACE "\n" "\n " OSTREL_LICENSE "${license}")
string(SUBSTRING "${OSTREL_LICENSE}" 1 -1 OSTREL_LICENSE)
set(OSTREL_CONTACT "${CPACK_PACKAGE_CONTACT}")
configure_file("${source}/packaging/copyright.in" "${doc}/copyright" @ONLY)
file(REMOVE "${doc}/LICENSE")

# Stops the package with the line of CHANGELOG.md that the rules above
# cannot read and why (the rest of the arguments, joined).
function(_ostrel_changelog_refuse number line)
  string(CONCAT why ${ARGN})
  message(FATAL_ERROR "${markdown}:${number}: ${why}: \"${line}\"")
endfunction()

# Debian's date of a heading's UTC time: the day of the week (Sakamoto's
# method) and the month's name; a day the calendar lacks is refused.
function(_ostrel_changelog_date number line year month day time out)
  set(lengths 31 28 31 30 31 30 31 31 30 31 30 31)
  if(month GREATER 0 AND month LESS 13)
    math(EXPR index "${month} - 1")
    list(GET lengths ${index} last)
    math(EXPR by4 "${year} % 4")
    math(EXPR by100 "${year} % 100")
    math(EXPR by400 "${year} % 400")
    if(month EQUAL 2 AND by4 EQUAL 0 AND (NOT by100 EQUAL 0 OR by400 EQUAL 0))
      set(last 29)
    endif()
  endif()
  if(NOT month GREATER 0 OR NOT month LESS 13 OR NOT day GREATER 0 OR day GREATER last
     OR NOT time MATCHES "^([01][0-9]|2[0-3]):[0-5][0-9]$")
    _ostrel_changelog_refuse(${number} "${line}" "no such date and time")
  endif()
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${index} name)
  set(${out} "${weekday}, ${day} ${name} ${year} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

# Appends a change, its lines joined, as one "  * " item of lines of at most
# 80 columns to the variable named by out.
function(_ostrel_changelog_item number text out)
  string(REPLACE "`" "" text "${text}")
  string(REGEX REPLACE "  +" " " text "${text}")
  string(STRIP "${text}" text)
  set(item "")
  set(indent "  * ")
  string(LENGTH "${text}" length)
  while(length GREATER 76)
    # The last blank of the first 77 characters ends the line.
    string(SUBSTRING "${text}" 0 77 head)
    string(FIND "${head}" " " blank REVERSE)
    if(blank LESS 1)
      _ostrel_changelog_refuse(${number} "${head}"
        "a word too long for a line of 80 columns in the change that begins here")
    endif()
    string(SUBSTRING "${text}" 0 ${blank} line)
    math(EXPR blank "${blank} + 1")
    string(SUBSTRING "${text}" ${blank} -1 text)
    string(APPEND item "${indent}${line}\n")
    set(indent "    ")
    string(LENGTH "${text}" length)
  endwhile()
  set(${out} "${${out}}${item}${indent}${text}\n" PARENT_SCOPE)
endfunction()

# Ends the change being read (if any), appending it as an item.
macro(_ostrel_changelog_end_change)
  if(NOT change STREQUAL "")
    _ostrel_changelog_item(${change_line} "${change}" changelog)
    set(change "")
    math(EXPR changes "${changes} + 1")
  endif()
endmacro()

# Ends the version being read (if any), appending its last line; a version
# without a change is refused.
macro(_ostrel_changelog_end_version)
  _ostrel_changelog_end_change()
  if(NOT heading_line EQUAL 0)
    if(changes EQUAL 0)
      _ostrel_changelog_refuse(${heading_line} "${heading}" "a version without a change")
    endif()
    string(APPEND changelog "\n -- ${contact}  ${date}\n")
  endif()
endmacro()

# Debian's changelog of the file markdown, in the variable named by out.
function(_ostrel_changelog markdown contact out)
  string(TOLOWER "${CPACK_PACKAGE_NAME}" package)
  file(READ "${markdown}" rest)
  string(REPLACE "\r" "" rest "${rest}")
  if(NOT rest MATCHES "\n$")
    string(APPEND rest "\n")
  endif()
  set(changelog "")
  set(heading "")       # the version heading being read, and its line
  set(heading_line 0)
  set(changes 0)        # the changes below it so far
  set(change "")        # the change being read, and its first line
  set(change_line 0)
  set(continued 0)      # whether the line before continues a change
  set(number 0)
  string(LENGTH "${rest}" left)
  while(left GREATER 0)
    string(FIND "${rest}" "\n" end)
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(LENGTH "${rest}" left)
    math(EXPR number "${number} + 1")

    if(line MATCHES "^##( |$)")
      _ostrel_changelog_end_version()
      if(NOT line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]:[0-9][0-9]) UTC\\)$")
        _ostrel_changelog_refuse(${number} "${line}"
          "a version heading reads \"## VERSION (YYYY-MM-DD HH:MM UTC)\"")
      endif()
      set(version "${CMAKE_MATCH_1}")
      _ostrel_changelog_date(${number} "${line}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}"
        "${CMAKE_MATCH_4}" "${CMAKE_MATCH_5}" date)
      if(NOT changelog STREQUAL "")
        string(APPEND changelog "\n")
      endif()
      string(APPEND changelog "${package} (${version}) unstable; urgency=medium\n\n")
      set(heading "${line}")
      set(heading_line ${number})
      set(changes 0)
      set(continued 0)
    elseif(heading_line EQUAL 0)
      # The title and the introduction.
    elseif(line MATCHES "^- ")
      _ostrel_changelog_end_change()
      set(change "${line}")
      string(SUBSTRING "${change}" 2 -1 change)
      set(change_line ${number})
      set(continued 1)
    elseif(line MATCHES "^  " AND continued)
      if(line MATCHES "^ *[-*+] ")
        _ostrel_changelog_refuse(${number} "${line}" "a nested list")
      endif()
      string(APPEND change " ${line}")
    elseif(line MATCHES "^ *$")
      set(continued 0)
    else()
      _ostrel_changelog_refuse(${number} "${line}" "below a version heading a \"- \" line "
        "begins a change and lines indented by two blanks continue it")
    endif()
  endwhile()
  _ostrel_changelog_end_version()
  if(heading_line EQUAL 0)
    message(FATAL_ERROR "${markdown}: no version heading (\"## VERSION (YYYY-MM-DD HH:MM UTC)\")")
  endif()
  set(${out} "${changelog}" PARENT_SCOPE)
endfunction()

set(markdown "${source}/CHANGELOG.md")
_ostrel_changelog("${markdown}" "${CPACK_PACKAGE_CONTACT}" changelog)
file(WRITE "${doc}/changelog" "${changelog}")
compress("${doc}/changelog")

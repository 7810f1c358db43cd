# OstrelFunctions.cmake: build rules that run ostrel and pellik while the
# project builds, each generated file made again when its input, its tool
# or its arguments change.
#
#   ostrel_add_array(TARGET <name> INPUT <file>
#                    [ARRAY_NAME <name>] [QUALIFIERS <text>] [ITEMS_IN_ROW <n>]
#                    [SIZE <bytes>] [FILL <byte>] [CRC_TYPE <model>] [CRC_INIT <value>]
#                    [CRC_FORM REGISTER|CATALOGUE] [CRC_ORDER LOW|HIGH]
#                    [CRC_OFFSET <byte>] [CHECK_BEGIN <byte>] [CHECK_END <byte>]
#                    [LENGTH_OFFSET <byte>]
#                    [ARRAY_FORM LIST|STRING|AUTO] [LINE_ENDS CR|LF|CRLF]
#                    [C_STYLE CLASSIC|ISO] [OBJECT])
#     A library target: ostrel's C array of INPUT and <name>.h declaring it.
#
#   ostrel_add_crc_table(TARGET <name> CRC_TYPE <model>
#                        [ARRAY_NAME <name>] [FUNCTION_NAME <name>]
#                        [DATA_QUALIFIERS <text>] [ITEMS_IN_ROW <n>]
#                        [LINE_ENDS CR|LF|CRLF] [C_STYLE CLASSIC|ISO] [OBJECT])
#     A library target: pellik's table and update function, and <name>.h;
#     where the project's C compiler is SDCC, C_STYLE defaults to ISO.
#
#   ostrel_add_image(TARGET <name> INPUT <file> [OUTPUT <file>]
#                    [ARRAY_NAME <name>] [QUALIFIERS <text>] [SIZE <bytes>] [FILL <byte>]
#                    [CRC_TYPE <model>] [CRC_INIT <value>]
#                    [CRC_FORM REGISTER|CATALOGUE] [CRC_ORDER LOW|HIGH]
#                    [CRC_OFFSET <byte>] [CHECK_BEGIN <byte>] [CHECK_END <byte>]
#                    [LENGTH_OFFSET <byte>]
#                    [FORMAT BINARY|IHEX|SREC] [BASE_ADDRESS <address>]
#                    [LINE_ENDS CR|LF|CRLF])
#     A custom target: the raw image of INPUT (-af binary), or the same
#     bytes as an Intel HEX or S-record flash file at BASE_ADDRESS, and
#     <name>.h.
#
#   ostrel_add_firmware_image(TARGET <name> EXECUTABLE <program target> [OUTPUT <file>]
#                             [SIZE <bytes>] [FILL <byte>] [CRC_TYPE <model>] [CRC_INIT <value>]
#                             [CRC_FORM REGISTER|CATALOGUE] [CRC_ORDER LOW|HIGH]
#                             [CRC_OFFSET <byte>] [CHECK_BEGIN <byte>] [CHECK_END <byte>]
#                             [LENGTH_OFFSET <byte>]
#                             [FORMAT BINARY|IHEX|SREC] [BASE_ADDRESS <address>]
#                             [LINE_ENDS CR|LF|CRLF])
#     (LINE_ENDS with FORMAT IHEX or SREC only.)
#     A custom target: the linked program's loadable sections as a raw
#     image (objcopy -O binary), made again by ostrel with the CRC and the
#     length where the options place them, in <name>.bin (or a flash file,
#     <name>.hex or <name>.srec, at the program's own address, read from
#     it by objdump or readelf when the build runs); no header.
#
# The full reference (every option, the header's macros, the checks made
# when the project is configured, the failing build) is doc/cmake.md of the
# sources, installed as share/doc/ostrel/doc/cmake.md. The tools come as
# the targets ostrel::ostrel and ostrel::pellik, from find_package(ostrel)
# or add_subdirectory() of the sources; OstrelCatalogue.cmake beside this
# file gives the CRC models' widths and start values.
include_guard(GLOBAL)

# A configure error for any of the options (the rest: the caller's
# options that take one value) given a CMake list: a quoted "a;b" reaches
# the function whole, but the tool's command line is a list too, so the
# items would reach the tool as arguments of their own.
function(_ostrel_check_single_values caller target)
  foreach(option IN LISTS ARGN)
    set(value "${arg_${option}}")
    if(NOT value MATCHES ";")
      continue()
    endif()
    if(option MATCHES "^(INPUT|OUTPUT)$")
      set(wanted "one file")
    elseif(option MATCHES "^(TARGET|EXECUTABLE|ARRAY_NAME|FUNCTION_NAME)$")
      set(wanted "one name")
    elseif(option MATCHES "QUALIFIERS$")
      set(wanted "one text, the words separated by blanks")
    elseif(option STREQUAL "CRC_TYPE")
      set(wanted "one model")
    elseif(option MATCHES "^(CRC_FORM|CRC_ORDER|ARRAY_FORM|FORMAT|LINE_ENDS|C_STYLE)$")
      set(wanted "one of its values")
    else()
      set(wanted "one number")
    endif()
    message(FATAL_ERROR "${caller}(${target}): ${option} '${value}' is a list; "
      "give ${wanted}")
  endforeach()
endfunction()

# Checks what every function needs and returns, in the caller's scope,
# _ostrel_dir (the folder of the generated files) and _ostrel_id (the
# target name made a C identifier). single holds the options of the caller
# that take one value. A further argument NO_C leaves out the check that
# the project enables C (a raw image needs no compiler).
function(_ostrel_begin caller tool target unparsed single)
  if(NOT target)
    message(FATAL_ERROR "${caller}: TARGET is required")
  endif()
  if(unparsed)
    message(FATAL_ERROR "${caller}(${target}): unknown arguments: ${unparsed}")
  endif()
  _ostrel_check_single_values(${caller} "${target}" ${single})
  if(NOT TARGET ${tool})
    message(FATAL_ERROR "${caller}(${target}): the tool ${tool} is not defined; "
      "use find_package(ostrel) or add_subdirectory() of the ostrel sources first")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "NO_C" IN_LIST ARGN AND NOT "C" IN_LIST languages)
    message(FATAL_ERROR "${caller}(${target}): the generated file is C; "
      "enable the C language in the project")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/ostrel_generated/${target}")
  file(MAKE_DIRECTORY "${dir}")
  string(MAKE_C_IDENTIFIER "${target}" id)
  set(_ostrel_dir "${dir}" PARENT_SCOPE)
  set(_ostrel_id "${id}" PARENT_SCOPE)
endfunction()

# The catalogue's models (cmake/OstrelCatalogue.cmake), kept where every
# directory's calls find them: the functions are global, a variable of the
# folder that included this file is not.
include("${CMAKE_CURRENT_LIST_DIR}/OstrelCatalogue.cmake")
set_property(GLOBAL PROPERTY _OSTREL_CATALOGUE "${OSTREL_CATALOGUE}")
unset(OSTREL_CATALOGUE)

# The width in bits and the catalogue start value (as -ci takes it) of the
# model named crc_type, in the variables named out_width and out_start:
# both empty for a name the catalogue does not hold. Such a name gets no
# check here; the tool refuses it in the build with its own message.
function(_ostrel_catalogue_model crc_type out_width out_start)
  get_property(models GLOBAL PROPERTY _OSTREL_CATALOGUE)
  set(width "")
  set(start "")
  while(models)
    list(POP_FRONT models name model_width model_start reflected)
    if(name STREQUAL crc_type)
      set(width "${model_width}")
      set(start "${model_start}")
      break()
    endif()
  endwhile()
  set(${out_width} "${width}" PARENT_SCOPE)
  set(${out_start} "${start}" PARENT_SCOPE)
endfunction()

# The number text as the tools read it (C's strtoull: white space, a sign,
# then 0x and hexadecimal digits, a leading 0 and octal digits, or
# decimal; a minus sign counts down from 2^32; the empty text, which has no
# digits and nothing left over, is 0), in the variable named out: its
# value, "wide" when it does not fit in 32 bits, or "" when it is no such
# number (the tool refuses it then).
function(_ostrel_read_number text out)
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  set(value "")
  if(text STREQUAL "")
    set(value 0)
  elseif(text MATCHES "^[ \t\n\r${vertical_tab}${form_feed}]*([+-]?)(0[xX]([0-9A-Fa-f]+)|0([0-7]*)|([1-9][0-9]*))$")
    set(sign "${CMAKE_MATCH_1}")
    set(hexadecimal "${CMAKE_MATCH_3}")
    set(octal "${CMAKE_MATCH_4}")
    set(decimal "${CMAKE_MATCH_5}")
    # The digits without leading zeros, and the most that 32 bits take.
    set(base 10)
    set(limit 10)
    set(digits "${decimal}")
    if(NOT hexadecimal STREQUAL "")
      set(base 16)
      set(limit 8)
      set(digits "${hexadecimal}")
    elseif(decimal STREQUAL "")
      set(base 8)
      set(limit 11)
      set(digits "${octal}")
    endif()
    string(REGEX REPLACE "^0+" "" digits "${digits}")
    string(LENGTH "${digits}" length)
    set(value 0)
    if(length GREATER limit)
      set(value wide)
    elseif(base EQUAL 16 AND length)
      math(EXPR value "0x${digits}")
    elseif(base EQUAL 10 AND length)
      math(EXPR value "${digits}")
    elseif(length)
      string(REGEX MATCHALL "." digits "${digits}")
      foreach(digit IN LISTS digits)
        math(EXPR value "${value} * 8 + ${digit}")
      endforeach()
    endif()
    if(NOT value STREQUAL "wide" AND value GREATER 4294967295)
      set(value wide)
    elseif(NOT value STREQUAL "wide" AND sign STREQUAL "-")
      math(EXPR value "(4294967296 - ${value}) % 4294967296")
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A configure error for a CRC_INIT that the tool would cut to the model's
# width (0x12345 for a 16-bit model), read by the tools' number rules.
function(_ostrel_check_init caller target crc_init width crc_type)
  _ostrel_read_number("${crc_init}" value)
  math(EXPR limit "1 << ${width}")
  if(value STREQUAL "wide" OR (NOT value STREQUAL "" AND value GREATER_EQUAL limit))
    message(FATAL_ERROR "${caller}(${target}): CRC_INIT '${crc_init}' is wider than "
      "the ${width} bits of ${crc_type}")
  endif()
endfunction()

# The value given for option, in the variable named out: arg_<option>, or
# an empty value when the option stands in the raw arguments (the rest)
# without one, which cmake_parse_arguments drops; otherwise the default.
function(_ostrel_option option default out)
  set(value "${default}")
  if(DEFINED arg_${option})
    set(value "${arg_${option}}")
  elseif("${option}" IN_LIST ARGN)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Sets the variable named name, in the caller's scope, to the name given
# as option or else to the default (the rest are the raw arguments), after
# checking that it is a C identifier.
function(_ostrel_c_name caller target option default name)
  _ostrel_option(${option} "${default}" value ${ARGN})
  if(NOT value MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${caller}(${target}): ${option} '${value}' is not a C identifier")
  endif()
  set(${name} "${value}" PARENT_SCOPE)
endfunction()

# Sets the variable named name, in the caller's scope, to the qualifier
# text given as option, or to "const" when the option is missing (the rest
# are the raw arguments); an empty value counts as given. The tools refuse
# control characters in the text; so does this, before the build.
function(_ostrel_qualifiers caller target option name)
  _ostrel_option(${option} const value ${ARGN})
  string(ASCII 1 first)
  string(ASCII 31 last)
  string(ASCII 127 delete)
  if(value MATCHES "[${first}-${last}${delete}]")
    message(FATAL_ERROR "${caller}(${target}): ${option} holds a control character")
  endif()
  set(${name} "${value}" PARENT_SCOPE)
endfunction()

# Appends the tool's key and the value of every option the caller was given
# (its arg_<OPTION> is defined) to the list named out. The rest are pairs of
# an option and its key.
function(_ostrel_append_keys out)
  set(args "${${out}}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs option key)
    if(DEFINED arg_${option})
      list(APPEND args ${key} "${arg_${option}}")
    endif()
  endwhile()
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# Claims the files (the rest) for the target of the function caller, each
# made absolute against the current binary folder and normalised (without
# case where the build host is Windows): a configure error names the rule
# that claimed one of them before, in this folder or any other of the
# project. Two rules writing one file would overwrite each other's output
# in every build, and no rebuild would mend it.
function(_ostrel_claim_files caller target)
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
    set(key "${file}")
    if(CMAKE_HOST_WIN32)
      string(TOLOWER "${key}" key)
    endif()
    get_property(claimed GLOBAL PROPERTY "_OSTREL_WRITER ${key}" SET)
    if(claimed)
      get_property(writer GLOBAL PROPERTY "_OSTREL_WRITER ${key}")
      message(FATAL_ERROR "${caller}(${target}): ${file} is written by ${writer} already")
    endif()
    set_property(GLOBAL PROPERTY "_OSTREL_WRITER ${key}" "${target} (${caller})")
  endforeach()
endfunction()

# Claims the files of the library target of ostrel_add_array() or
# ostrel_add_crc_table() in dir: its C file, its header and its settings
# file (see _ostrel_claim_files).
function(_ostrel_claim_library caller target dir)
  _ostrel_claim_files(${caller} ${target} "${dir}/${target}.c" "${dir}/${target}.h"
    "${dir}/settings.cmake")
endfunction()

# Writes the settings file that OstrelGenerate.cmake reads. The rest are
# pairs of a variable of the file and the name of the list it is set to:
# OSTREL_ARGS, the tool's arguments, and for a program's image OSTREL_OBJCOPY
# (objcopy and its options) and OSTREL_RAW (the raw image it writes). The
# file is rewritten only when its text changes, and the build rule depends
# on it, so changed arguments make the file again.
function(_ostrel_write_settings file)
  set(text "# Made by OstrelFunctions.cmake: the run of OstrelGenerate.cmake for one target.\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs variable list_name)
    foreach(item IN LISTS ${list_name})
      if(item MATCHES "]==]")
        message(FATAL_ERROR "ostrel: the value '${item}' cannot be passed on")
      endif()
    endforeach()
    string(APPEND text "set(${variable}")
    foreach(item IN LISTS ${list_name})
      string(APPEND text " [==[${item}]==]")
    endforeach()
    string(APPEND text ")\n")
  endwhile()
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()

# Adds the rule that runs the tool with the settings file of dir in the
# folder workdir, making output with byproduct (the header, or a program's
# raw image) beside it. The header is a byproduct because the tool leaves
# it alone when its text stays the same, so the generators (Ninja through
# restat) do not compile its includers again. program is the program
# target whose file objcopy copies first, or empty. The rest are further
# files the rule depends on.
function(_ostrel_add_rule tool dir workdir output byproduct program comment)
  # The build step lives beside this file, wherever it was included from.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/OstrelGenerate.cmake")
  set(settings "${dir}/settings.cmake")
  set(program_args "")
  if(NOT program STREQUAL "")
    # The program target as a dependency: built first, and its file
    # newer than the output makes the rule run again.
    set(program_args "-DOSTREL_PROGRAM=$<TARGET_FILE:${program}>")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    BYPRODUCTS "${byproduct}"
    COMMAND "${CMAKE_COMMAND}" "-DOSTREL_TOOL=$<TARGET_FILE:${tool}>" ${program_args}
            "-DOSTREL_SETTINGS=${settings}" -P "${script}"
    DEPENDS "$<TARGET_FILE:${tool}>" "${settings}" "${script}" ${program} ${ARGN}
    WORKING_DIRECTORY "${workdir}"
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# Adds the build rule that makes the C file and its header in dir with the
# tool, and the library target that holds them: static, or an object
# library when kind is OBJECT. The C file is the rule's output, written
# anew by every run.
function(_ostrel_add_generated_library target kind tool dir comment)
  set(c_file "${dir}/${target}.c")
  set(h_file "${dir}/${target}.h")
  _ostrel_add_rule(${tool} "${dir}" "${dir}" "${c_file}" "${h_file}" "" "${comment}" ${ARGN})
  add_library(${target} ${kind} "${c_file}" "${h_file}")
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${dir}>")
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  # The generated text ends its function and array with "};" and writes an
  # empty input as a zero-length array with empty braces: ISO C frowns on
  # both, so the project's -Wpedantic (and clang's finer switches for the
  # same things) are turned off for the generated file alone.
  target_compile_options(${target} PRIVATE
    "$<$<C_COMPILER_ID:GNU,Clang,AppleClang>:-Wno-pedantic>"
    "$<$<C_COMPILER_ID:Clang,AppleClang>:-Wno-extra-semi>"
    "$<$<C_COMPILER_ID:Clang,AppleClang>:-Wno-zero-length-array>"
    "$<$<C_COMPILER_ID:Clang,AppleClang>:-Wno-gnu-empty-initializer>")
endfunction()

# The library kind of a function's OBJECT option: OBJECT or STATIC.
function(_ostrel_library_kind out)
  set(kind STATIC)
  if(arg_OBJECT)
    set(kind OBJECT)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Sets the variable named out to the value of the option (arg_<option>),
# or to the default when it is not given, after checking that it is one of
# the list allowed, written as there (a configure error names them).
function(_ostrel_choice caller target option default allowed out)
  set(value "${default}")
  if(DEFINED arg_${option})
    set(value "${arg_${option}}")
  endif()
  if(NOT value IN_LIST allowed)
    list(JOIN allowed ", " shown)
    message(FATAL_ERROR "${caller}(${target}): ${option} '${value}' is none of ${shown}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Appends to the list named out the keys of the options of the written
# text in the list named options_var that the caller was given: LINE_ENDS
# (CR, LF or CRLF) as -le and C_STYLE (CLASSIC or ISO) as -cs, each
# checked to be one of its values (given without one too) and passed in
# the tool's lower case. c_default, where not empty, is the C style passed
# when C_STYLE is not given. An option not given passes no key, so that a
# call of before runs the tool as before. The rest are the raw arguments.
function(_ostrel_text_keys caller target options_var c_default out)
  set(args "${${out}}")
  foreach(option IN LISTS ${options_var})
    set(key -le)
    set(allowed "CR;LF;CRLF")
    set(default "")
    if(option STREQUAL "C_STYLE")
      set(key -cs)
      set(allowed "CLASSIC;ISO")
      set(default "${c_default}")
    endif()
    if(NOT DEFINED arg_${option} AND "${option}" IN_LIST ARGN)
      # Given without a value, which cmake_parse_arguments drops.
      set(arg_${option} "")
    elseif(NOT DEFINED arg_${option} AND default STREQUAL "")
      continue()
    endif()
    _ostrel_choice(${caller} ${target} ${option} "${default}" "${allowed}" value)
    string(TOLOWER "${value}" value)
    list(APPEND args ${key} ${value})
  endforeach()
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# The options of the image's bytes that ostrel_add_array(),
# ostrel_add_image() and ostrel_add_firmware_image() share, each taking
# one value, in the variable named out.
function(_ostrel_image_options out)
  set(${out} SIZE FILL CRC_TYPE CRC_INIT CRC_FORM CRC_ORDER CRC_OFFSET CHECK_BEGIN CHECK_END
    LENGTH_OFFSET PARENT_SCOPE)
endfunction()

# Appends to the list named out the ostrel keys of the options of
# _ostrel_image_options: the keys of the pairs in the variable named
# pairs_var (option and key, -ir for the array), size, fill and CRC, the
# CRC's form and byte order, and the places of the CRC, the check range
# and the length. The numbers are passed as written, as SIZE is, for the
# tool to read. Sets out_default_init to the catalogue's start value where
# the register starts from it (REGISTER form without CRC_INIT), else to
# nothing: the caller passes it as -ci after every other key.
function(_ostrel_image_args caller target pairs_var out out_default_init)
  set(form REGISTER)
  if(DEFINED arg_CRC_FORM)
    set(form "${arg_CRC_FORM}")
  endif()
  if(NOT form MATCHES "^(REGISTER|CATALOGUE)$")
    message(FATAL_ERROR "${caller}(${target}): CRC_FORM '${form}' is neither "
      "REGISTER nor CATALOGUE")
  endif()
  _ostrel_choice(${caller} ${target} CRC_ORDER LOW "LOW;HIGH" order)

  set(args "${${out}}")
  _ostrel_append_keys(args ${${pairs_var}} SIZE -as FILL -fv CRC_TYPE -ct CRC_INIT -ci)
  if(form STREQUAL "CATALOGUE")
    list(APPEND args -cf catalogue)
  endif()
  # The default byte order passes no key, so that a project of 1.2 runs
  # the tool with the same arguments as before.
  if(order STREQUAL "HIGH")
    list(APPEND args -co high)
  endif()
  _ostrel_append_keys(args CRC_OFFSET -cp CHECK_BEGIN -cb CHECK_END -ce LENGTH_OFFSET -lp)
  set(default_init "")
  if(DEFINED arg_CRC_TYPE)
    _ostrel_catalogue_model("${arg_CRC_TYPE}" width start)
    if(width STREQUAL "")
      # Not a catalogue name: the tool refuses it.
    elseif(DEFINED arg_CRC_INIT)
      _ostrel_check_init(${caller} ${target} "${arg_CRC_INIT}" ${width} "${arg_CRC_TYPE}")
    elseif(form STREQUAL "REGISTER")
      set(default_init "${start}")
    endif()
  endif()
  set(${out} "${args}" PARENT_SCOPE)
  set(${out_default_init} "${default_init}" PARENT_SCOPE)
endfunction()

# Appends to the list named out the ostrel keys that ostrel_add_array()
# and ostrel_add_image() share: the array's name and qualifiers, then the
# keys of _ostrel_image_args (pairs_var and out_default_init are its). The
# rest are the raw arguments.
function(_ostrel_converter_args caller target pairs_var out out_default_init)
  _ostrel_c_name(${caller} ${target} ARRAY_NAME "${_ostrel_id}" array_name ${ARGN})
  _ostrel_qualifiers(${caller} ${target} QUALIFIERS qualifiers ${ARGN})
  if(qualifiers MATCHES "(^|[^A-Za-z0-9_])static([^A-Za-z0-9_]|$)")
    message(FATAL_ERROR "${caller}(${target}): QUALIFIERS '${qualifiers}' hold "
      "static: the header cannot declare an array that only its own file sees")
  endif()
  set(args "${${out}}")
  list(APPEND args -an "${array_name}")
  if(NOT qualifiers STREQUAL "")
    list(APPEND args -aq "${qualifiers}")
  endif()
  _ostrel_image_args(${caller} ${target} ${pairs_var} args default_init)
  set(${out} "${args}" PARENT_SCOPE)
  set(${out_default_init} "${default_init}" PARENT_SCOPE)
endfunction()

# Appends -ci and the catalogue's start value to the list named out where
# there is one (the default_init of _ostrel_image_args), after every
# other key, where earlier versions passed it, so that the tool runs with
# the same arguments.
function(_ostrel_append_default_init out default_init)
  if(NOT default_init STREQUAL "")
    set(args "${${out}}")
    list(APPEND args -ci "${default_init}")
    set(${out} "${args}" PARENT_SCOPE)
  endif()
endfunction()

# The INPUT of ostrel_add_array() or ostrel_add_image() made absolute from
# the current source folder, in the variable named out.
function(_ostrel_input caller target out)
  if(NOT arg_INPUT)
    message(FATAL_ERROR "${caller}(${target}): INPUT is required")
  endif()
  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
    OUTPUT_VARIABLE input)
  set(${out} "${input}" PARENT_SCOPE)
endfunction()

# The form of the file that ostrel_add_image() or
# ostrel_add_firmware_image() writes, from its FORMAT (default BINARY), as
# -af takes it (binary, ihex or srec), in the variable named out.
function(_ostrel_file_form caller target out)
  _ostrel_choice(${caller} ${target} FORMAT BINARY "BINARY;IHEX;SREC" format)
  string(TOLOWER "${format}" form)
  set(${out} "${form}" PARENT_SCOPE)
endfunction()

# The OUTPUT of ostrel_add_image() or ostrel_add_firmware_image(), default
# <target>.bin, .hex or .srec as the form (of _ostrel_file_form) is,
# made absolute from the current binary folder, in the variable named
# out; its folder is made.
function(_ostrel_output caller target form out)
  set(given "${arg_OUTPUT}")
  if(NOT given)
    set(suffix bin)
    if(form STREQUAL "ihex")
      set(suffix hex)
    elseif(form STREQUAL "srec")
      set(suffix srec)
    endif()
    set(given "${target}.${suffix}")
  endif()
  cmake_path(ABSOLUTE_PATH given BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
    OUTPUT_VARIABLE output)
  # A folder, named as one ("sub/", "sub/.", on Windows "sub\") or
  # existing, leaves the tool no file to write. Elsewhere a backslash is a
  # byte of the file's name.
  set(separators "/")
  if(CMAKE_HOST_WIN32)
    set(separators "/\\\\")
  endif()
  if(given MATCHES "[${separators}]$" OR NOT output MATCHES "[^/]$" OR IS_DIRECTORY "${output}")
    message(FATAL_ERROR "${caller}(${target}): OUTPUT '${given}' names a "
      "folder; give a file")
  endif()
  cmake_path(GET output PARENT_PATH output_dir)
  file(MAKE_DIRECTORY "${output_dir}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

function(ostrel_add_array)
  _ostrel_image_options(image_options)
  set(text_options LINE_ENDS C_STYLE)
  set(single TARGET INPUT ARRAY_NAME QUALIFIERS ITEMS_IN_ROW ${image_options} ARRAY_FORM
    ${text_options})
  cmake_parse_arguments(PARSE_ARGV 0 arg "OBJECT" "${single}" "")
  _ostrel_begin(ostrel_add_array ostrel::ostrel "${arg_TARGET}" "${arg_UNPARSED_ARGUMENTS}"
    "${single}")
  _ostrel_input(ostrel_add_array ${arg_TARGET} input)
  # AUTO: the string form where the compiler is known to take it.
  _ostrel_choice(ostrel_add_array ${arg_TARGET} ARRAY_FORM LIST "LIST;STRING;AUTO" array_form)
  if(array_form STREQUAL "AUTO")
    set(array_form LIST)
    if(CMAKE_C_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
      set(array_form STRING)
    endif()
  endif()

  # The files are named relative to the folder the tool runs in, so that
  # their comments hold the bare names; the header's name gives its macros
  # the prefix <NAME>.
  set(args -cm quiet -sn "${input}" -tn "${arg_TARGET}.c" -hn "${arg_TARGET}.h")
  set(pairs ITEMS_IN_ROW -ir)
  _ostrel_converter_args(ostrel_add_array ${arg_TARGET} pairs args default_init ${ARGN})
  if(array_form STREQUAL "STRING")
    list(APPEND args -af string)
  endif()
  _ostrel_text_keys(ostrel_add_array ${arg_TARGET} text_options "" args ${ARGN})
  _ostrel_append_default_init(args "${default_init}")

  _ostrel_claim_library(ostrel_add_array ${arg_TARGET} "${_ostrel_dir}")
  _ostrel_write_settings("${_ostrel_dir}/settings.cmake" OSTREL_ARGS args)
  cmake_path(GET input FILENAME input_name)
  _ostrel_library_kind(kind)
  _ostrel_add_generated_library(${arg_TARGET} ${kind} ostrel::ostrel "${_ostrel_dir}"
    "Generating ${arg_TARGET}.c and ${arg_TARGET}.h from ${input_name} with ostrel" "${input}")
endfunction()

function(ostrel_add_image)
  _ostrel_image_options(image_options)
  # The image's one C text is its header, the same in either C style:
  # LINE_ENDS alone (the header's line ends, and a flash file's).
  set(text_options LINE_ENDS)
  set(single TARGET INPUT OUTPUT ARRAY_NAME QUALIFIERS ${image_options} FORMAT BASE_ADDRESS
    ${text_options})
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "${single}" "")
  _ostrel_begin(ostrel_add_image ostrel::ostrel "${arg_TARGET}" "${arg_UNPARSED_ARGUMENTS}"
    "${single}" NO_C)
  _ostrel_input(ostrel_add_image ${arg_TARGET} input)
  _ostrel_file_form(ostrel_add_image ${arg_TARGET} form)
  _ostrel_output(ostrel_add_image ${arg_TARGET} ${form} output)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  set(header "${output_dir}/${arg_TARGET}.h")
  _ostrel_claim_files(ostrel_add_image ${arg_TARGET} "${output}" "${header}"
    "${_ostrel_dir}/settings.cmake")

  # The tool runs in the image's folder and writes the header beside it,
  # both named there, so that the header's comment holds the bare names.
  set(args -cm quiet -sn "${input}" -tn "${output_name}" -hn "${arg_TARGET}.h" -af ${form})
  _ostrel_append_keys(args BASE_ADDRESS -ba)
  set(pairs "")
  _ostrel_converter_args(ostrel_add_image ${arg_TARGET} pairs args default_init ${ARGN})
  _ostrel_text_keys(ostrel_add_image ${arg_TARGET} text_options "" args ${ARGN})
  _ostrel_append_default_init(args "${default_init}")

  _ostrel_write_settings("${_ostrel_dir}/settings.cmake" OSTREL_ARGS args)
  cmake_path(GET input FILENAME input_name)
  _ostrel_add_rule(ostrel::ostrel "${_ostrel_dir}" "${output_dir}" "${output}" "${header}" ""
    "Generating ${output_name} and ${arg_TARGET}.h from ${input_name} with ostrel" "${input}")
  add_custom_target(${arg_TARGET} ALL DEPENDS "${output}")
  set_target_properties(${arg_TARGET} PROPERTIES
    OSTREL_IMAGE_FILE "${output}"
    OSTREL_HEADER_FILE "${header}")
endfunction()

# How the build step of ostrel_add_firmware_image() finds the program's
# address, the load address of the raw image's first byte: in the
# variables named out_objdump and out_readelf objdump and readelf with
# their options, which print the program's sections (either empty where
# CMake has none; the step asks objdump first, readelf where objdump's
# list has no load addresses, as LLVM's has not), and in out_base the
# BASE_ADDRESS given, read as the tool reads it, that the address must
# equal (empty: none given, the step passes the address read as -ba).
# All are empty where the step reads no address: for the raw image
# without BASE_ADDRESS, as before, and for a BASE_ADDRESS the tool cannot
# read, which it refuses with its own message in the build.
function(_ostrel_program_address caller target form out_objdump out_readelf out_base)
  set(objdump "")
  set(readelf "")
  set(base "")
  if(DEFINED arg_BASE_ADDRESS)
    _ostrel_read_number("${arg_BASE_ADDRESS}" base)
    if(base STREQUAL "wide")
      set(base "")
    endif()
  endif()
  if(NOT base STREQUAL "" OR (NOT DEFINED arg_BASE_ADDRESS AND NOT form STREQUAL "binary"))
    # Compared as text, as CMAKE_OBJCOPY is.
    if(NOT CMAKE_OBJDUMP STREQUAL "" AND NOT CMAKE_OBJDUMP MATCHES "-NOTFOUND$")
      set(objdump "${CMAKE_OBJDUMP}" -h -w)
    endif()
    if(NOT CMAKE_READELF STREQUAL "" AND NOT CMAKE_READELF MATCHES "-NOTFOUND$")
      set(readelf "${CMAKE_READELF}" -S -l -W)
    endif()
    if(objdump STREQUAL "" AND readelf STREQUAL "")
      message(FATAL_ERROR "${caller}(${target}): neither CMAKE_OBJDUMP nor CMAKE_READELF is "
        "set: the address of the program's image is read with objdump or readelf (enable a "
        "language whose tools include them, or set either)")
    endif()
  endif()
  set(${out_objdump} "${objdump}" PARENT_SCOPE)
  set(${out_readelf} "${readelf}" PARENT_SCOPE)
  set(${out_base} "${base}" PARENT_SCOPE)
endfunction()

function(ostrel_add_firmware_image)
  _ostrel_image_options(image_options)
  set(text_options LINE_ENDS)
  set(single TARGET EXECUTABLE OUTPUT ${image_options} FORMAT BASE_ADDRESS ${text_options})
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "${single}" "")
  set(caller ostrel_add_firmware_image)
  _ostrel_begin(${caller} ostrel::ostrel "${arg_TARGET}" "${arg_UNPARSED_ARGUMENTS}" "${single}"
    NO_C)
  set(target ${arg_TARGET})
  if(NOT arg_EXECUTABLE)
    message(FATAL_ERROR "${caller}(${target}): EXECUTABLE is required")
  endif()
  if(NOT TARGET ${arg_EXECUTABLE})
    message(FATAL_ERROR "${caller}(${target}): EXECUTABLE '${arg_EXECUTABLE}' is not a "
      "target; add_executable() comes first")
  endif()
  get_target_property(type ${arg_EXECUTABLE} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "${caller}(${target}): EXECUTABLE '${arg_EXECUTABLE}' is a "
      "${type}, not a program")
  endif()
  # CMake finds objcopy with the compilers' other tools (a toolchain file
  # may name it); the linked program has no raw image without it. The
  # value is compared as text: if() would take an objcopy named "false"
  # for the constant.
  if(CMAKE_OBJCOPY STREQUAL "" OR CMAKE_OBJCOPY MATCHES "-NOTFOUND$")
    message(FATAL_ERROR "${caller}(${target}): CMAKE_OBJCOPY is not set: the program's raw "
      "image is made with objcopy (enable a language whose tools include it, or set "
      "CMAKE_OBJCOPY)")
  endif()
  _ostrel_file_form(${caller} ${target} form)
  if(form STREQUAL "binary" AND (DEFINED arg_LINE_ENDS OR "LINE_ENDS" IN_LIST ARGN))
    message(FATAL_ERROR "${caller}(${target}): LINE_ENDS is for a flash file (FORMAT IHEX "
      "or SREC): the raw image has no lines")
  endif()
  _ostrel_program_address(${caller} ${target} ${form} objdump readelf base_address)
  _ostrel_output(${caller} ${target} ${form} output)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  set(raw "${_ostrel_dir}/${target}.raw")
  _ostrel_claim_files(${caller} ${target} "${raw}" "${output}" "${_ostrel_dir}/settings.cmake")

  # objcopy fills the gaps between the sections with FILL, read as the
  # tool reads it. A value that is no byte goes to the tool alone, which
  # refuses it in the build with its own message.
  set(objcopy "${CMAKE_OBJCOPY}" -O binary)
  if(DEFINED arg_FILL)
    _ostrel_read_number("${arg_FILL}" fill)
    if(fill MATCHES "^[0-9]+$" AND fill LESS 256)
      list(APPEND objcopy --gap-fill ${fill})
    endif()
  endif()
  # The raw image has no header to go with it: the program cannot include
  # one made after it is linked.
  set(args -cm quiet -sn "${raw}" -tn "${output_name}" -af ${form})
  _ostrel_append_keys(args BASE_ADDRESS -ba)
  set(pairs "")
  _ostrel_image_args(${caller} ${target} pairs args default_init)
  _ostrel_text_keys(${caller} ${target} text_options "" args ${ARGN})
  _ostrel_append_default_init(args "${default_init}")

  # The address check's settings only where it is made, so that a call
  # without FORMAT and BASE_ADDRESS writes the settings of before.
  set(address_settings "")
  if(NOT objdump STREQUAL "" OR NOT readelf STREQUAL "")
    set(address_settings OSTREL_OBJDUMP objdump OSTREL_READELF readelf
      OSTREL_BASE_ADDRESS base_address)
  endif()
  _ostrel_write_settings("${_ostrel_dir}/settings.cmake" OSTREL_ARGS args
    OSTREL_OBJCOPY objcopy OSTREL_RAW raw ${address_settings})
  _ostrel_add_rule(ostrel::ostrel "${_ostrel_dir}" "${output_dir}" "${output}" "${raw}"
    ${arg_EXECUTABLE}
    "Generating ${output_name} from ${arg_EXECUTABLE} with objcopy and ostrel")
  add_custom_target(${target} ALL DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES
    OSTREL_IMAGE_FILE "${output}"
    OSTREL_RAW_FILE "${raw}")
endfunction()

function(ostrel_add_crc_table)
  set(text_options LINE_ENDS C_STYLE)
  set(single TARGET CRC_TYPE ARRAY_NAME FUNCTION_NAME DATA_QUALIFIERS ITEMS_IN_ROW ${text_options})
  cmake_parse_arguments(PARSE_ARGV 0 arg "OBJECT" "${single}" "")
  _ostrel_begin(ostrel_add_crc_table ostrel::pellik "${arg_TARGET}" "${arg_UNPARSED_ARGUMENTS}"
    "${single}")
  if(NOT DEFINED arg_CRC_TYPE)
    message(FATAL_ERROR "ostrel_add_crc_table(${arg_TARGET}): CRC_TYPE is required")
  endif()
  _ostrel_catalogue_model("${arg_CRC_TYPE}" width start)
  if(width STREQUAL "24")
    message(FATAL_ERROR "ostrel_add_crc_table(${arg_TARGET}): pellik has no C type "
      "for the 24-bit model ${arg_CRC_TYPE}")
  endif()
  _ostrel_c_name(ostrel_add_crc_table ${arg_TARGET} ARRAY_NAME "${_ostrel_id}_table" table_name
    ${ARGN})
  _ostrel_c_name(ostrel_add_crc_table ${arg_TARGET} FUNCTION_NAME "${_ostrel_id}_update"
    function_name ${ARGN})
  _ostrel_qualifiers(ostrel_add_crc_table ${arg_TARGET} DATA_QUALIFIERS qualifiers ${ARGN})

  set(args -cm quiet -ct "${arg_CRC_TYPE}" -un "${arg_TARGET}.c" -hn "${arg_TARGET}.h"
    -an "${table_name}" -fn "${function_name}")
  if(NOT qualifiers STREQUAL "")
    list(APPEND args -dq "${qualifiers}")
  endif()
  _ostrel_append_keys(args ITEMS_IN_ROW -ir)
  # SDCC refuses the classic unit (the ";" after the function's closing
  # brace, and for an 8-bit model the 8-bit register shifted by 8), so
  # there the ISO text is the default.
  set(c_default "")
  if(CMAKE_C_COMPILER_ID STREQUAL "SDCC")
    set(c_default ISO)
  endif()
  _ostrel_text_keys(ostrel_add_crc_table ${arg_TARGET} text_options "${c_default}" args ${ARGN})

  _ostrel_claim_library(ostrel_add_crc_table ${arg_TARGET} "${_ostrel_dir}")
  _ostrel_write_settings("${_ostrel_dir}/settings.cmake" OSTREL_ARGS args)
  _ostrel_library_kind(kind)
  _ostrel_add_generated_library(${arg_TARGET} ${kind} ostrel::pellik "${_ostrel_dir}"
    "Generating ${arg_TARGET}.c and ${arg_TARGET}.h for ${arg_CRC_TYPE} with pellik")
endfunction()

# vantorell_images(<target> <library> <resource name>)
# Renders every image that images.txt gives to <library> into the build folder at build
# time and compiles them into <target> as the resource <resource name>, which the program
# and tests register with Q_INIT_RESOURCE(<resource name>).

set(VANTORELL_IMAGES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VANTORELL_IMAGES_TABLE ${VANTORELL_IMAGES_DIR}/images.txt)

find_program(VANTORELL_RSVG_CONVERT rsvg-convert)
find_program(VANTORELL_IMAGEMAGICK_CONVERT convert)
if(NOT VANTORELL_RSVG_CONVERT OR NOT VANTORELL_IMAGEMAGICK_CONVERT)
  message(FATAL_ERROR "The images are rendered with rsvg-convert (librsvg2-bin) and convert "
                      "(imagemagick): run tools/deps.sh")
endif()

function(vantorell_images target library rcc_name)
  set(roots_papirus /usr/share/icons/Papirus)
  set(roots_breeze /usr/share/icons/breeze)
  set(roots_flags /usr/share/flags/countries)
  set(roots_own ${VANTORELL_IMAGES_DIR})
  set(package_papirus papirus-icon-theme)
  set(package_breeze breeze-icon-theme)
  set(package_flags famfamfam-flag-png)
  set(package_own "the repository")

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTORELL_IMAGES_TABLE})
  file(STRINGS ${VANTORELL_IMAGES_TABLE} lines)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${rcc_name})
  set(outputs "")
  set(qrc_files "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 5 OR count GREATER 6)
      message(FATAL_ERROR "images.txt:${line_number}: expected 5 or 6 columns: ${line}")
    endif()
    list(GET fields 0 owner)
    list(GET fields 1 resource)
    list(GET fields 2 size)
    list(GET fields 3 set)
    list(GET fields 4 source)
    set(colour "")
    if(count EQUAL 6)
      list(GET fields 5 colour)
    endif()
    if(NOT owner MATCHES "^(business|desktop)$")
      message(FATAL_ERROR "images.txt:${line_number}: unknown library '${owner}'")
    endif()

    # Every path, whichever library holds it, so that none is provided twice.
    if(set STREQUAL "pattern")
      set(pairs "${resource}|pattern:${source}")
    elseif(DEFINED roots_${set})
      set(root ${roots_${set}})
      if(resource MATCHES "\\*")
        file(GLOB matches RELATIVE ${root} ${root}/${source})
        list(SORT matches)
        if(NOT matches)
          message(FATAL_ERROR "images.txt:${line_number}: no icon matches ${root}/${source}: "
                              "install ${package_${set}} (tools/deps.sh)")
        endif()
        set(pairs "")
        foreach(match IN LISTS matches)
          get_filename_component(stem ${match} NAME_WE)
          string(REPLACE "*" "${stem}" name "${resource}")
          list(APPEND pairs "${name}|${root}/${match}")
        endforeach()
      else()
        if(NOT EXISTS ${root}/${source})
          message(FATAL_ERROR "images.txt:${line_number}: the source icon ${root}/${source} of "
                              ":/Images/${resource} is missing: install ${package_${set}} (tools/deps.sh)")
        endif()
        set(pairs "${resource}|${root}/${source}")
      endif()
    else()
      message(FATAL_ERROR "images.txt:${line_number}: unknown set '${set}'")
    endif()

    foreach(pair IN LISTS pairs)
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 name)
      list(GET pair 1 path)
      if(name IN_LIST seen)
        message(FATAL_ERROR "images.txt:${line_number}: :/Images/${name} is given twice")
      endif()
      list(APPEND seen ${name})
      if(NOT owner STREQUAL library)
        continue()
      endif()
      set(output ${out_dir}/Images/${name})
      set(depends ${VANTORELL_IMAGES_DIR}/render-image.sh)
      if(NOT path MATCHES "^pattern:")
        # The real file, so that a theme's links do not hide a changed icon.
        get_filename_component(real ${path} REALPATH)
        list(APPEND depends ${real})
      endif()
      add_custom_command(
        OUTPUT ${output}
        COMMAND bash ${VANTORELL_IMAGES_DIR}/render-image.sh ${VANTORELL_RSVG_CONVERT}
                ${VANTORELL_IMAGEMAGICK_CONVERT} ${path} ${size} ${output} ${colour}
        DEPENDS ${depends}
        COMMENT "Rendering :/Images/${name}"
        VERBATIM)
      list(APPEND outputs ${output})
      string(APPEND qrc_files "    <file>Images/${name}</file>\n")
    endforeach()
  endforeach()

  set(qrc ${out_dir}/${rcc_name}.qrc)
  file(CONFIGURE OUTPUT ${qrc}
       CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${qrc_files}  </qresource>\n</RCC>\n" @ONLY)
  set(cpp ${out_dir}/qrc_${rcc_name}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND Qt5::rcc --name ${rcc_name} --output ${cpp} ${qrc}
    DEPENDS ${qrc} ${outputs}
    WORKING_DIRECTORY ${out_dir}
    COMMENT "Compiling the images of ${target}"
    VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
  # A target of this folder builds the images; the library in the folder above only
  # compiles the generated source.
  add_custom_target(vantorell_images_${rcc_name} DEPENDS ${cpp})
  add_dependencies(${target} vantorell_images_${rcc_name})
  target_sources(${target} PRIVATE ${cpp})
endfunction()

# cmake -DSCANNER=... -DXML=... -DHEADER=... -DCODE=... -P WaylandScanner.cmake
# Writes a protocol's client header and code with wayland-scanner. The header is also read as C++,
# where an argument called `namespace` (layer-shell's) does not compile: it is renamed there.
foreach(kind client-header private-code)
    if(kind STREQUAL "client-header")
        set(out ${HEADER}.tmp)
    else()
        set(out ${CODE})
    endif()
    # Its warnings about the upstream files are only shown when it fails.
    execute_process(COMMAND ${SCANNER} ${kind} ${XML} ${out} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "wayland-scanner ${kind} failed on ${XML}: ${errors}")
    endif()
endforeach()
file(READ ${HEADER}.tmp text)
string(REGEX REPLACE "([^A-Za-z0-9_])namespace([^A-Za-z0-9_])" "\\1name_space\\2" text "${text}")
file(WRITE ${HEADER} "${text}")
file(REMOVE ${HEADER}.tmp)

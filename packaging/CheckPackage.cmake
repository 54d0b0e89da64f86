# Makes the Debian package from the build tree BUILD_DIR in WORK_DIR, installs it into a scratch
# root there (dpkg -x) and checks it: exactly the product's files, in their standard places,
# dependencies computed from the binary, and clean for lintian (errors), desktop-file-validate
# and appstreamcli.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB packages ${WORK_DIR}/vantorel_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${packages}")
endif()

run(dpkg-deb -f ${packages} Depends)
if(NOT output MATCHES "libc6" OR NOT output MATCHES "libsdbus-c\\+\\+")
    message(FATAL_ERROR "dependencies not computed from the binary: ${output}")
endif()

set(root ${WORK_DIR}/root)
run(dpkg -x ${packages} ${root})

set(expected
    usr/bin/Vantorel
    usr/bin/vantorel-bridge
    usr/lib/systemd/user/vantorel-bridge.service
    usr/share/man/man1/vantorel-bridge.1.gz
    usr/share/applications/${APP_ID}.desktop
    usr/share/metainfo/${APP_ID}.metainfo.xml
    usr/share/man/man1/Vantorel.1.gz
    usr/share/man/man5/vantorel-profiles.5.gz
    usr/share/doc/vantorel/copyright
    usr/share/doc/vantorel/changelog.gz)
foreach(size ${ICON_SIZES})
    list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
list(SORT expected)

file(GLOB_RECURSE installed RELATIVE ${root} ${root}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " installed "${installed}")
    message(FATAL_ERROR "the package holds:\n  ${installed}")
endif()

run(desktop-file-validate ${root}/usr/share/applications/${APP_ID}.desktop)
if(output MATCHES "(error|warning):")
    message(FATAL_ERROR "desktop-file-validate: ${output}")
endif()
run(appstreamcli validate --no-net ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml)
run(lintian --fail-on error --tag-display-limit 0 ${packages})
message(STATUS "package ${packages}; lintian: ${output}")

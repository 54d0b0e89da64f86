# Makes the Debian package from the build tree BUILD_DIR in WORK_DIR, installs it into a scratch
# root there (dpkg -x) and checks it: exactly the product's files, in their standard places,
# dependencies computed from the binary, and clean for lintian (errors), desktop-file-validate,
# appstreamcli and systemd-analyze. Then installs the build tree as one user would
# (cmake --install --prefix ~/.local, in a scratch home) and checks that systemd finds and takes
# the user unit there, and that the manual page names where it is.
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

# No web address that leads nowhere: where the project has no page, the package names none.
run(dpkg-deb -f ${packages})
set(texts "${output}")
foreach(file usr/share/metainfo/${APP_ID}.metainfo.xml usr/share/doc/vantorel/copyright usr/share/applications/${APP_ID}.desktop)
    file(READ ${root}/${file} text)
    string(APPEND texts "${text}")
endforeach()
if(texts MATCHES "(https?://[^ \n<]*example[^ \n<]*)")
    message(FATAL_ERROR "the package gives the placeholder address ${CMAKE_MATCH_1}")
endif()

run(desktop-file-validate ${root}/usr/share/applications/${APP_ID}.desktop)
if(output MATCHES "(error|warning):")
    message(FATAL_ERROR "desktop-file-validate: ${output}")
endif()
run(appstreamcli validate --no-net ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml)
run(lintian --fail-on error --tag-display-limit 0 ${packages})
message(STATUS "package ${packages}; lintian: ${output}")

# A user unit as a user's systemd reads it: its program there to run, its manual page found
# (MANPATH), a runtime folder of its own for the check.
set(runtime ${WORK_DIR}/run)
file(MAKE_DIRECTORY ${runtime})
file(CHMOD ${runtime} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
function(verify_unit unit manpath)
    run(${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${runtime} MANPATH=${manpath} systemd-analyze --user verify ${unit})
endfunction()

# The package's unit starts /usr/bin/vantorel-bridge, which is here in the scratch root.
file(READ ${root}/usr/lib/systemd/user/vantorel-bridge.service unit)
if(NOT unit MATCHES "\nExecStart=/usr/bin/vantorel-bridge\n")
    message(FATAL_ERROR "the package's unit does not start /usr/bin/vantorel-bridge:\n${unit}")
endif()
string(REPLACE "\nExecStart=/usr/bin/" "\nExecStart=${root}/usr/bin/" unit "${unit}")
file(WRITE ${WORK_DIR}/unit/vantorel-bridge.service "${unit}")
verify_unit(${WORK_DIR}/unit/vantorel-bridge.service ${root}/usr/share/man)

function(expect_page_names page path)
    execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "-" "\\-" roff "${path}")
    string(FIND "${text}" "${roff}" at)
    if(at LESS 0 OR text MATCHES "@[A-Z_]+@")
        message(FATAL_ERROR "${page} does not name ${path}, or holds a blank to fill in")
    endif()
endfunction()
expect_page_names(${root}/usr/share/man/man1/vantorel-bridge.1.gz /usr/lib/systemd/user/vantorel-bridge.service)

# One user's install: the unit where that user's systemd looks, starting the installed program.
set(home ${WORK_DIR}/home)
set(prefix ${home}/.local)
run(${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=${home} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(unit ${prefix}/share/systemd/user/vantorel-bridge.service)
if(NOT EXISTS ${unit})
    message(FATAL_ERROR "no ${unit}")
endif()
run(${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=${home} XDG_RUNTIME_DIR=${runtime} systemd-analyze --user unit-paths)
string(REPLACE "\n" ";" paths "${output}")
list(FIND paths "${prefix}/share/systemd/user" index)
if(index LESS 0)
    message(FATAL_ERROR "systemd does not look in ${prefix}/share/systemd/user; it looks in:\n${output}")
endif()
file(STRINGS ${unit} exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${prefix}/bin/vantorel-bridge")
    message(FATAL_ERROR "the unit starts ${exec}, not the installed ${prefix}/bin/vantorel-bridge")
endif()
verify_unit(${unit} ${prefix}/share/man)
expect_page_names(${prefix}/share/man/man1/vantorel-bridge.1.gz ${unit})

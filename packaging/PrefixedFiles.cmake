# The files that name where the product is installed: vantorel-bridge's user unit (the program's
# full path, as systemd looks for a bare name only in its own fixed path) and the manual pages
# (where the unit is). They are made for one prefix: when the build is configured, for the build
# tree's copies and the configured prefix, and again by the install, for the prefix it is given
# (cmake --install --prefix, or the package's /usr).
#
# Reads VANTOREL_PACKAGING_DIR (this folder), CMAKE_INSTALL_BINDIR, PROJECT_VERSION and
# VANTOREL_RELEASE_DATE.

# Where systemd finds a user's units for this prefix: /usr/lib/systemd/user and
# /usr/local/lib/systemd/user, and systemd/user in each XDG data folder ($XDG_DATA_HOME,
# ~/.local/share by default; $XDG_DATA_DIRS, /usr/local/share and /usr/share), never
# ~/.local/lib (man systemd.unit, "User Unit Search Path").
function(vantorel_user_unit_dir prefix result)
    if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
        set(${result} "${prefix}/lib/systemd/user" PARENT_SCOPE)
    else()
        set(${result} "${prefix}/share/systemd/user" PARENT_SCOPE)
    endif()
endfunction()

# Whether a user's systemd finds units in this folder without being told.
function(vantorel_systemd_looks_in dir result)
    set(places /usr/lib/systemd/user /usr/local/lib/systemd/user /usr/share/systemd/user /usr/local/share/systemd/user)
    if(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
        list(APPEND places "$ENV{XDG_DATA_HOME}/systemd/user")
    elseif(DEFINED ENV{HOME})
        list(APPEND places "$ENV{HOME}/.local/share/systemd/user")
    endif()
    # list(FIND), as an install script runs without the project's policies (IN_LIST needs one).
    list(FIND places "${dir}" index)
    if(index GREATER_EQUAL 0)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Text for a manual page: backslashes and hyphens as roff wants them.
function(vantorel_roff text result)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Writes vantorel-bridge.service and the manual pages for this prefix into `output`, each page
# also compressed as Debian wants it (-n: no time stamp, so a package is the same from one build
# to the next). Sets VANTOREL_USER_UNIT_DIR in the caller's scope.
function(vantorel_prefixed_files prefix output)
    # A unit names its program by an absolute path: "/usr/" and a relative prefix as the files land.
    get_filename_component(prefix "${prefix}" ABSOLUTE)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        set(bridge "${CMAKE_INSTALL_BINDIR}/vantorel-bridge")
    else()
        set(bridge "${prefix}/${CMAKE_INSTALL_BINDIR}/vantorel-bridge")
    endif()
    vantorel_user_unit_dir("${prefix}" unit_dir)

    # ExecStart= takes a quoted word; % and $ are systemd's own.
    string(REPLACE "\\" "\\\\" VANTOREL_BRIDGE_EXEC "${bridge}")
    string(REPLACE "\"" "\\\"" VANTOREL_BRIDGE_EXEC "${VANTOREL_BRIDGE_EXEC}")
    string(REPLACE "%" "%%" VANTOREL_BRIDGE_EXEC "${VANTOREL_BRIDGE_EXEC}")
    string(REPLACE "$" "$$" VANTOREL_BRIDGE_EXEC "${VANTOREL_BRIDGE_EXEC}")
    if(NOT VANTOREL_BRIDGE_EXEC MATCHES "^[-/._+a-zA-Z0-9]+$")
        set(VANTOREL_BRIDGE_EXEC "\"${VANTOREL_BRIDGE_EXEC}\"")
    endif()
    vantorel_roff("${bridge}" VANTOREL_BRIDGE_PATH_ROFF)
    vantorel_roff("${unit_dir}/vantorel-bridge.service" VANTOREL_USER_UNIT_ROFF)

    file(MAKE_DIRECTORY "${output}")
    configure_file("${VANTOREL_PACKAGING_DIR}/vantorel-bridge.service.in" "${output}/vantorel-bridge.service" @ONLY)
    foreach(page Vantorel.1 vantorel-bridge.1 vantorel-profiles.5)
        configure_file("${VANTOREL_PACKAGING_DIR}/${page}.in" "${output}/${page}" @ONLY)
        execute_process(COMMAND gzip -9nc "${output}/${page}" OUTPUT_FILE "${output}/${page}.gz" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()

    set(VANTOREL_USER_UNIT_DIR "${unit_dir}" PARENT_SCOPE)
endfunction()

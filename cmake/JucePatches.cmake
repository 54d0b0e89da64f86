# JUCE as the project builds it: Debian's JUCE 7.0.5 package, whose modules are copied into the
# build tree and changed there by the patch files in cmake/juce-patches/ (each opens with what it
# changes and why), as a distribution carries patches to what it packages. Every build tree
# (main, sanitizer, fuzz, Windows) goes through here. The copy is made again when a patch file
# or the package changes; a patch that does not apply stops the configure step.
#
# The package's own config adds the modules from where they are installed, so it is loaded from
# a copy of it that names the patched modules instead; everything else it does stays as it is.

set(VANTOREL_JUCE_VERSION 7.0.5)

# Where the package's CMake support is: the Windows toolchain file names the build machine's.
if(NOT JUCE_DIR)
    find_path(JUCE_DIR JUCEConfig.cmake
        PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake /usr/local/lib/cmake /usr/lib/cmake
        PATH_SUFFIXES JUCE-${VANTOREL_JUCE_VERSION}
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT EXISTS "${JUCE_DIR}/JUCEConfig.cmake")
    message(FATAL_ERROR "JUCE ${VANTOREL_JUCE_VERSION}'s CMake support not found (scripts/setup installs juce-modules-source)")
endif()

# The patches are made for exactly this version.
file(STRINGS "${JUCE_DIR}/JUCEConfigVersion.cmake" version_line REGEX "^set\\(PACKAGE_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" juce_version "${version_line}")
if(NOT juce_version VERSION_EQUAL VANTOREL_JUCE_VERSION)
    message(FATAL_ERROR "JUCE ${juce_version} found in ${JUCE_DIR}; cmake/juce-patches/ is for ${VANTOREL_JUCE_VERSION}")
endif()

file(READ "${JUCE_DIR}/JUCEConfig.cmake" juce_config)
if(NOT juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${JUCE_DIR}/JUCEConfig.cmake does not say where the modules are")
endif()
set(installed_modules "${CMAKE_MATCH_1}")

set(juce_copy "${CMAKE_BINARY_DIR}/juce")
set(patched_modules "${juce_copy}/modules")
file(GLOB juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_patches})

# What the copy was made from: the package (a new one rewrites its config), the patches and
# this recipe.
file(TIMESTAMP "${JUCE_DIR}/JUCEConfig.cmake" config_time "%s" UTC)
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" recipe_hash)
set(stamp "JUCE ${juce_version} ${installed_modules} ${config_time}\nrecipe ${recipe_hash}\n")
foreach(patch IN LISTS juce_patches)
    file(SHA256 "${patch}" hash)
    get_filename_component(name "${patch}" NAME)
    string(APPEND stamp "${name} ${hash}\n")
endforeach()

set(stamp_file "${juce_copy}/stamp")
set(old_stamp "")
if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" old_stamp)
endif()

if(NOT old_stamp STREQUAL stamp OR NOT EXISTS "${patched_modules}")
    find_program(VANTOREL_PATCH patch REQUIRED)
    message(STATUS "JUCE: copying ${installed_modules} and applying cmake/juce-patches/")
    file(REMOVE_RECURSE "${juce_copy}")
    set(work "${juce_copy}/modules.new")
    file(COPY "${installed_modules}/" DESTINATION "${work}")
    foreach(patch IN LISTS juce_patches)
        # Exactly as written: no fuzz, so a changed JUCE fails here rather than being patched
        # in the wrong place.
        execute_process(COMMAND "${VANTOREL_PATCH}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                                -d "${work}" -i "${patch}"
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            file(REMOVE_RECURSE "${juce_copy}")
            message(FATAL_ERROR "JUCE: ${patch} does not apply to ${installed_modules}:\n${output}")
        endif()
    endforeach()
    file(RENAME "${work}" "${patched_modules}")
    file(WRITE "${stamp_file}" "${stamp}")
endif()

# The package's config, naming the patched modules; it keeps loading the rest of its CMake
# support from the package.
string(REPLACE "${installed_modules}" "${patched_modules}" juce_config "${juce_config}")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${JUCE_DIR}" juce_config "${juce_config}")
file(WRITE "${juce_copy}/JUCEConfig.cmake" "${juce_config}")
include("${juce_copy}/JUCEConfig.cmake")

# Runs the artwork generator into a scratch folder and checks that it reproduces the committed
# images byte for byte.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_artwork failed: ${result}")
endif()
file(GLOB_RECURSE images RELATIVE ${REF} ${REF}/*.png)
foreach(image ${images})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${image} ${REF}/${image} RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${image} differs from what tools/MakeArtwork.cpp draws: run make_artwork again")
    endif()
endforeach()

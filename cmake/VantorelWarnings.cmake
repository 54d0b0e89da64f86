# Warnings are errors for our own code; JUCE's sources keep their own settings.
set(VANTOREL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers -Werror)

function(vantorel_strict_warnings target)
    target_compile_options(${target} PRIVATE ${VANTOREL_WARNINGS} ${VANTOREL_OWN_OPTIONS})
endfunction()

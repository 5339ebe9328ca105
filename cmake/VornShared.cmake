# vorn_link_shared_code (<target>)
#
# Lets a test, benchmark or tool executable use the instrument's code and JUCE without compiling
# JUCE a second time: it links the plug-in's shared-code library and borrows its include paths
# and compile definitions.
function (vorn_link_shared_code target)
    target_link_libraries (${target} PRIVATE VORN)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:VORN,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:VORN,COMPILE_DEFINITIONS>)
    target_compile_options (${target} PRIVATE $<TARGET_PROPERTY:VORN,COMPILE_OPTIONS>)
endfunction()

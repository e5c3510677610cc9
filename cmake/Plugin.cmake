# The plug-in is one static library per layer of plugin/, linked in the
# direction of the layers' dependencies (shell -> command -> dialogs,
# scripting -> schedule; suites below command and dialogs), and the module
# made of them:
#   tv_plugin_<layer>      the layer's objects, compiled once: the module and
#                          the unit tests link the same ones
#   TervaneImageSize       the module: .8li on Windows, .so on Linux, PluginMain
#                          its only export, host memory behind operator new
#
# Each layer has an include root of its own that holds only its folder (as
# plugin/<layer>, a link to the sources), and sees the roots of the layers it
# links: an include of a layer above it, or beside it, does not compile.

# tervane_plugin_layer(NAME SOURCES ... LAYERS ...): the library of the folder
# it is called in; LAYERS are the layers below it that it includes.
function(tervane_plugin_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;LAYERS")
  set(root ${CMAKE_BINARY_DIR}/include/plugin-${name})
  file(MAKE_DIRECTORY ${root}/plugin)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/plugin/${name} SYMBOLIC)

  add_library(tv_plugin_${name} STATIC ${layer_SOURCES})
  target_include_directories(tv_plugin_${name} PUBLIC ${root})
  list(TRANSFORM layer_LAYERS PREPEND tv_plugin_)
  target_link_libraries(tv_plugin_${name} PUBLIC tv_hostapi ${layer_LAYERS} PRIVATE tv_warnings)
  # As the module needs them: nothing but PluginMain leaves it.
  set_target_properties(tv_plugin_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

set_property(GLOBAL PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES "")

# Sources that only the module links (the allocation replacement, the load
# notification, resources).
function(tervane_plugin_module_sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES ${path})
  endforeach()
endfunction()

function(tervane_finish_plugin)
  get_property(module_sources GLOBAL PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES)

  add_library(TervaneImageSize MODULE ${module_sources})
  # The whole shell: nothing in the module calls PluginMain, which the host
  # looks up by name.
  target_link_libraries(TervaneImageSize PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tv_plugin_shell>"
                        tv_warnings)
  set_target_properties(TervaneImageSize PROPERTIES PREFIX "" OUTPUT_NAME TervaneImageSize
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    set_target_properties(TervaneImageSize PROPERTIES SUFFIX ".8li")
    target_link_options(TervaneImageSize PRIVATE -static -static-libgcc -static-libstdc++
                        ${CMAKE_SOURCE_DIR}/plugin/shell/TervaneImageSize.def)
  else()
    set_target_properties(TervaneImageSize PROPERTIES SUFFIX ".so")
    target_link_options(TervaneImageSize PRIVATE
                        -Wl,--version-script=${CMAKE_SOURCE_DIR}/plugin/shell/exports.map
                        -Wl,--no-undefined)
    set_property(TARGET TervaneImageSize APPEND PROPERTY LINK_DEPENDS
                 ${CMAKE_SOURCE_DIR}/plugin/shell/exports.map)
  endif()
endfunction()

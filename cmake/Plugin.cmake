# The plug-in module is assembled from the sources that the folders of plugin/
# register with tervane_plugin_sources().
#
# Two libraries come out of them:
#   TervaneImageSize       the module: .8li on Windows, .so on Linux, PluginMain
#                          its only export, host memory behind operator new
#   tv_plugin_core         a static library of the same sources minus the
#                          allocation replacement, for unit tests of pure parts
set_property(GLOBAL PROPERTY TERVANE_PLUGIN_SOURCES "")
set_property(GLOBAL PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES "")

function(tervane_plugin_sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TERVANE_PLUGIN_SOURCES ${path})
  endforeach()
endfunction()

# Sources that only the module links (the allocation replacement, resources).
function(tervane_plugin_module_sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES ${path})
  endforeach()
endfunction()

function(tervane_finish_plugin)
  get_property(sources GLOBAL PROPERTY TERVANE_PLUGIN_SOURCES)
  get_property(module_sources GLOBAL PROPERTY TERVANE_PLUGIN_MODULE_ONLY_SOURCES)

  add_library(TervaneImageSize MODULE ${sources} ${module_sources})
  target_link_libraries(TervaneImageSize PRIVATE tv_hostapi tv_warnings)
  target_include_directories(TervaneImageSize PRIVATE ${CMAKE_SOURCE_DIR})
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

  add_library(tv_plugin_core STATIC ${sources})
  target_link_libraries(tv_plugin_core PUBLIC tv_hostapi PRIVATE tv_warnings)
  target_include_directories(tv_plugin_core PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

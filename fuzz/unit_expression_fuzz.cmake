# The unit spin box's expression evaluator (ui/widgets, Qt). Included from
# fuzz/CMakeLists.txt once gfw_fuzz_target is defined there.
if(TARGET ui_widgets)
  gfw_fuzz_target(unit_expression ui_widgets framework_startup)
endif()

# Switches are read once per process: each value gets a process of its own.
orvane_add_env_test(switch_env_test defaults)
orvane_add_env_test(switch_env_test debug_on PYX_DEBUG=1 ORVANE_EXPECT_DEBUG=1)
orvane_add_env_test(switch_env_test debug_zero PYX_DEBUG=0 ORVANE_EXPECT_DEBUG=0)
orvane_add_env_test(switch_env_test debug_negative PYX_DEBUG=-3 ORVANE_EXPECT_DEBUG=0)
orvane_add_env_test(switch_env_test debug_word PYX_DEBUG=yes ORVANE_EXPECT_DEBUG=0)
orvane_add_env_test(switch_env_test debug_huge PYX_DEBUG=99999999999999999999 ORVANE_EXPECT_DEBUG=1)
orvane_add_env_test(switch_env_test debug_padded "PYX_DEBUG= +7x" ORVANE_EXPECT_DEBUG=1)
orvane_add_env_test(switch_env_test flipped_y PYX_USE_FLIPPED_Y_AXIS=1 ORVANE_EXPECT_FLIPPED=1)
orvane_add_env_test(switch_env_test lock_axis_2 PYX_LOCK_AXIS=2 ORVANE_EXPECT_LOCK=2)
orvane_add_env_test(switch_env_test lock_axis_7 PYX_LOCK_AXIS=7 ORVANE_EXPECT_LOCK=-1)
orvane_add_env_test(switch_env_test lock_axis_negative PYX_LOCK_AXIS=-1 ORVANE_EXPECT_LOCK=-1)
orvane_add_env_test(switch_env_test render_style_bad PYX_DEBUG_SLICE_RENDERSTYLE=5 ORVANE_EXPECT_STYLE=0 ORVANE_EXPECT_STYLE_WARNING=1)
orvane_add_env_test(switch_env_test render_style_2 PYX_DEBUG_SLICE_RENDERSTYLE=2 ORVANE_EXPECT_STYLE=2)
orvane_add_env_test(switch_env_test unit_dims_zero ORVANE_UNIT_DIMENSIONS=0 ORVANE_EXPECT_UNIT=1)
orvane_add_env_test(switch_env_test max_slices_negative PYX_DEBUG_MAX_SLICES=-4 ORVANE_EXPECT_MAXSLICES=0 ORVANE_EXPECT_MAXSLICES_WARNING=1)
orvane_add_env_test(switch_env_test subcube_ok PYX_DEBUG_FORCE_SUBCUBE=1,2,3 ORVANE_EXPECT_SUBCUBE=1,2,3)
orvane_add_env_test(switch_env_test subcube_bad PYX_DEBUG_FORCE_SUBCUBE=1,x,3 ORVANE_EXPECT_SUBCUBE=none ORVANE_EXPECT_SUBCUBE_WARNING=1)
# Orthogonal slices with RGBA textures: no palette path at all.
orvane_add_env_test(orthoslice_gl_test rgba PYX_DISABLE_PALETTED_FRAGPROG=1 PYX_DISABLE_PALETTED_PALEXT=1 ORVANE_EXPECT_PALETTE=0)
# The page handler's axis lock: in range it wins over the view, out of
# range it is no lock.
orvane_add_env_test(pagehandler_gl_test lock_axis_2 PYX_LOCK_AXIS=2 ORVANE_EXPECT_LOCK=2 FILTER "Views/PageHandlerAxis.*")
orvane_add_env_test(pagehandler_gl_test lock_axis_0 PYX_LOCK_AXIS=0 ORVANE_EXPECT_LOCK=0 FILTER "Views/PageHandlerAxis.*")
orvane_add_env_test(pagehandler_env_gl_test lock_axis_0 PYX_LOCK_AXIS=0 ORVANE_EXPECT_LOCK=0)
orvane_add_env_test(pagehandler_gl_test lock_axis_7 PYX_LOCK_AXIS=7 ORVANE_EXPECT_LOCK=-1 FILTER "Views/PageHandlerAxis.*")
orvane_add_env_test(pagehandler_gl_test lock_axis_negative PYX_LOCK_AXIS=-2 ORVANE_EXPECT_LOCK=-1 FILTER "Views/PageHandlerAxis.*")
orvane_add_env_test(texturebuilds_gl_test rgba PYX_DISABLE_PALETTED_FRAGPROG=1 PYX_DISABLE_PALETTED_PALEXT=1)
orvane_add_env_test(orthoslice_gl_test debug_outline PYX_DEBUG_ORTHOSLICE=0 ORVANE_EXPECT_OUTLINE=1 FILTER "*DebugSwitch*")
orvane_add_env_test(volumedata_env_test defaults FILTER "-VolumeDataSwitches.RawDump*")
orvane_add_env_test(volumedata_env_test debug PYX_DEBUG=1)
orvane_add_env_test(volumedata_env_test unit_dims_zero ORVANE_UNIT_DIMENSIONS=0)
orvane_add_env_test(volumedata_env_test dump_raw
  PYX_DEBUG_DUMP_RAW=${CMAKE_CURRENT_BINARY_DIR}/volumedata_env_test.raw
  FILTER VolumeDataSwitches.RawDump*)
# Palette lookup switches: each combination in a process of its own.
orvane_add_env_test(clutpath_gl_test palext_off PYX_DISABLE_PALETTED_PALEXT=1)
orvane_add_env_test(clutpath_gl_test palext_zero PYX_DISABLE_PALETTED_PALEXT=0)
orvane_add_env_test(clutpath_gl_test fragprog_off PYX_DISABLE_PALETTED_FRAGPROG=1)
orvane_add_env_test(clutpath_gl_test both_off PYX_DISABLE_PALETTED_PALEXT=1 PYX_DISABLE_PALETTED_FRAGPROG=1)
orvane_add_env_test(clutpath_gl_test debug_native PYX_DEBUG=1 FILTER PaletteDecision.DebugOutputTellsTheDecisionOnce)
orvane_add_env_test(clutpath_gl_test debug_both_off PYX_DEBUG=1 PYX_DISABLE_PALETTED_PALEXT=1 PYX_DISABLE_PALETTED_FRAGPROG=1 FILTER PaletteDecision.DebugOutputTellsTheDecisionOnce)
orvane_add_env_test(clutpath_gl_test debug_fragprog_off PYX_DEBUG=1 PYX_DISABLE_PALETTED_FRAGPROG=1 FILTER PaletteDecision.DebugOutputTellsTheDecisionOnce)
# Texture modulation off: the lookup programs replace the fragment colour.
orvane_add_env_test(clut_gl_test no_modulation PYX_DISABLE_TEXTURE_MODULATION=1 FILTER CLUTOnGPU.*)

# Flipped y: the 3D conversions mirror the sub-cube's rows.
orvane_add_env_test(textureobject_gl_test flippedy PYX_USE_FLIPPED_Y_AXIS=1 FILTER "Cases/TextureUpload.*")
orvane_add_env_test(texturebuilds_gl_test style_1 PYX_DEBUG_SLICE_RENDERSTYLE=1 ORVANE_EXPECT_STYLE=1 FILTER "*RenderStyle*")
orvane_add_env_test(texturebuilds_gl_test style_2 PYX_DEBUG_SLICE_RENDERSTYLE=2 ORVANE_EXPECT_STYLE=2 FILTER "*RenderStyle*")
orvane_add_env_test(obliqueslice_gl_test style_1 PYX_DEBUG_SLICE_RENDERSTYLE=1 ORVANE_EXPECT_STYLE=1 FILTER "*RenderStyle*")
orvane_add_env_test(obliqueslice_gl_test style_2 PYX_DEBUG_SLICE_RENDERSTYLE=2 ORVANE_EXPECT_STYLE=2 FILTER "*RenderStyle*")
# The obsolete flipped-Y switch: slices upside down in y, picks warn.
orvane_add_env_test(orthoslice_gl_test flipped_y PYX_USE_FLIPPED_Y_AXIS=1 ORVANE_EXPECT_FLIPPED=1 FILTER "Cases/OrthoSliceRender.*")
orvane_add_env_test(orthoslice_test flipped_y PYX_USE_FLIPPED_Y_AXIS=1 ORVANE_EXPECT_FLIPPED=1 FILTER "*FlippedY*")
# Debug ray picks report and mark the voxels a pick ray enters.
orvane_add_env_test(volumedetail_test raypick_debug PYX_DEBUG_RAYPICKS=1)
orvane_add_env_test(volumedetail_env_test raypick_debug PYX_DEBUG_RAYPICKS=1)
orvane_add_env_test(volumerender_env_gl_test raypick_debug PYX_DEBUG_RAYPICKS=1
                    FILTER VolumeRenderGL.DebugRayPicks*)
# The volume render node draws points instead of textures.
orvane_add_env_test(volumerender_env_gl_test glpoints PYX_FORCE_GLPOINTRENDERING=1
                    FILTER VolumeRenderGL.ForcedPointRendering*)
orvane_add_env_test(volumerender_env_gl_test debug PYX_DEBUG=1
                    FILTER VolumeRenderGL.MissingTexture3D*)
# The GL performance timer's debug switches.
orvane_add_env_test(glperformance_gl_test debug TOLM_DEBUG_GL_PERFORMANCE=1 FILTER "GLTimer.Debug*")
orvane_add_env_test(glperformance_gl_test no_clear TOLM_DEBUG_GL_TIMING_RENDERING=1 FILTER "ApplicationState/*")
# The 3D-texturing decision under each override switch.
orvane_add_env_test(texturing_decision_gl_test force_3d PYX_FORCE_3D_TEXTURES=1 FILTER "Decision.FirstFrame*:Hints/RenderPath.*")
orvane_add_env_test(texturing_decision_gl_test force_3d_zero PYX_FORCE_3D_TEXTURES=0 FILTER "Decision.FirstFrame*")
orvane_add_env_test(texturing_decision_gl_test force_2d PYX_FORCE_2D_TEXTURES=1 FILTER "Decision.FirstFrame*:Hints/RenderPath.*")
orvane_add_env_test(texturing_decision_gl_test force_both PYX_FORCE_2D_TEXTURES=1 PYX_FORCE_3D_TEXTURES=1 FILTER "Decision.FirstFrame*:Hints/RenderPath.*")
orvane_add_env_test(texturing_decision_gl_test no_checklists PYX_NO_3D_ACCELERATION_CHECKLISTS=1 FILTER "Decision.FirstFrame*")
orvane_add_env_test(texturing_decision_gl_test debug PYX_DEBUG=1 FILTER "Decision.Debug*")
orvane_add_env_test(texturing_decision_gl_test debug_force_3d PYX_DEBUG=1 PYX_FORCE_3D_TEXTURES=1 FILTER "Decision.Debug*")
# The 3D renderer: tiles of 16 for every picture test, the forced
# sub-cube in and outside the grid, the slice count override, and the
# information texts with and without PYX_DEBUG.
orvane_add_env_test(volumerender3d_gl_test subcube16 PYX_FORCE_SUBCUBE_SIZE=16)
orvane_add_env_test(volumerender3d_env_gl_test force_subcube PYX_DEBUG_FORCE_SUBCUBE=0,1,0
                    FILTER "*ForcedSubCube*")
orvane_add_env_test(volumerender3d_env_gl_test force_subcube_outside PYX_DEBUG_FORCE_SUBCUBE=9,9,9
                    FILTER "*ForcedSubCube*")
orvane_add_env_test(volumerender3d_env_gl_test max_slices PYX_DEBUG_MAX_SLICES=10
                    FILTER "*MaxSlices*")
orvane_add_env_test(volumerender3d_env_gl_test debug PYX_DEBUG=1 FILTER "*Information*")
orvane_add_env_test(volumerender3d_env_gl_test no_debug PYX_DEBUG=0 FILTER "*Information*")
orvane_add_env_test(volumerender3d_env_gl_test debug_force_subcube PYX_DEBUG=1
                    PYX_DEBUG_FORCE_SUBCUBE=0,1,0 FILTER "*Information*")
orvane_add_env_test(obliqueslice_test flipped_y PYX_USE_FLIPPED_Y_AXIS=1 ORVANE_EXPECT_FLIPPED=1 FILTER "*FlippedY*")
# Freed memory handed back at once, so that new transfer functions take
# dropped ones' addresses (and their tables the dropped tables')
orvane_add_env_test(transfer_edit_gl_test reused_addresses ASAN_OPTIONS=quarantine_size_mb=0
  FILTER "*NodeAtADroppedNodesAddress*:*AfterADroppedHiddenOne*")

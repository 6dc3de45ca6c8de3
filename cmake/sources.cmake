# The program's sources, one list per library, relative to the repository's
# root. The desktop build (CMakeLists.txt), the fuzz build (fuzz/) and the
# browser build (web/) all take their files from here, so a new file is added
# once and every build names exactly what it compiles.

# --- engine layer ---------------------------------------------------------
# The window (SDL video, OpenGL, Dear ImGui) belongs to the front end: see
# WINDOW_SRC. libcurl's web client (platform/web.cpp) is the desktop's; the
# browser's own platform files are BROWSER_SRC.
set(PLATFORM_SRC
  platform/animation.cpp
  platform/app_events.cpp
  platform/attribution.cpp
  platform/discovery.cpp
  platform/files.cpp
  platform/folder_lock.cpp
  platform/json.cpp
  platform/log.cpp
  platform/paths.cpp
  platform/pending_app_events.cpp
  platform/physics.cpp
  platform/preferences.cpp
  platform/rendering.cpp
  platform/resources.cpp
  platform/scene.cpp
  platform/scheduler.cpp
  platform/types.cpp
  platform/ui.cpp
  platform/curl_library.cpp
  platform/web.cpp
  platform/web_url.cpp
)

# The desktop's SDL window, part of the front end.
set(WINDOW_SRC
  platform/window/window.cpp
)

# The browser's platform files (emscripten's fetch, page and storage), in
# place of platform/web.cpp in the browser build.
set(BROWSER_SRC
  platform/browser/fetch.cpp
  platform/browser/page.cpp
  platform/browser/storage.cpp
)

# --- game -----------------------------------------------------------------
set(GAME_SRC
  game/economy/CanvasManager.cpp
  game/economy/Console.cpp
  game/economy/Contract.cpp
  game/economy/GameManager.cpp
  game/economy/GameMath.cpp
  game/economy/Level.cpp
  game/economy/NumberFormat.cpp
  game/economy/NumberFormatCoins.cpp
  game/economy/PinchZoom.cpp
  game/machine/AutoRotation.cpp
  game/machine/BuildLayer.cpp
  game/machine/ContactReactions.cpp
  game/machine/MachineManager.cpp
  game/machine/MachineSecondary.cpp
  game/machine/TunnelLayer.cpp
)

# --- SDK ------------------------------------------------------------------
set(SDK_SRC
  sdk/consent/ConsentData.cpp
  sdk/consent/ConsentFileCodec.cpp
  sdk/consent/ConsentFileManager.cpp
  sdk/consent/ConsentLaw.cpp
  sdk/consent/ConsentPopups.cpp
  sdk/consent/ConsentResources.cpp
  sdk/consent/ConsentSettings.cpp
  sdk/consent/HeadlessConsent.cpp
  sdk/consent/IDFATrackerFeature.cpp
  sdk/consent/IPGeolocationRequest.cpp
  sdk/consent/IPLocApplicableLaw.cpp
  sdk/consent/TamsaUserConsentPopup.cpp
  sdk/consent/UserConsentFeature.cpp
  sdk/core/CallConsent.cpp
  sdk/core/IDHolder.cpp
  sdk/core/ModuleInterpreter.cpp
  sdk/core/SdkObject.cpp
  sdk/core/TamsaSDKCore.cpp
  sdk/core/TmLog.cpp
  sdk/core/Value.cpp
  sdk/modules/acquisition/AcquisitionModule.cpp
  sdk/modules/acquisition/TenjinSDK.cpp
  sdk/modules/ads/AdsMediationModule.cpp
  sdk/modules/ads/AdsMediationUnit.cpp
  sdk/modules/analytics/AnalyticsModule.cpp
  sdk/modules/analytics/AnalyticsSDK.cpp
  sdk/modules/analytics/FacebookAnalyticsSDK.cpp
)

# --- program ---------------------------------------------------------------
# app/main.cpp, the desktop's entry point, is the executable's own.
set(APP_SRC
  app/AssetsFolder.cpp
  app/CommandLine.cpp
  app/Config.cpp
  app/FirstScene.cpp
  app/GameConfig.cpp
  app/GameScene.cpp
  app/HudBuilder.cpp
  app/LayerTemplate.cpp
  app/MachineBuilder.cpp
  app/PlayOptions.cpp
  app/Program.cpp
  app/ProgressBar.cpp
  app/SceneKit.cpp
  app/SimRunner.cpp
  app/StopSignals.cpp
)

# --- window front end (renderer, HUD, touch input, the play loop) ------------
# app/front/Play.cpp is the desktop's window loop; the browser runs its own.
set(FRONT_SRC
  app/front/AppIcon.cpp
  app/front/CpuRaster.cpp
  app/front/FramePacer.cpp
  app/front/FrontEnd.cpp
  app/front/Gl.cpp
  app/front/Icons.cpp
  app/front/Looks.cpp
  app/front/Meshes.cpp
  app/front/Moments.cpp
  app/front/Play.cpp
  app/front/QualityStep.cpp
  app/front/Renderer.cpp
  app/front/Shaders.cpp
  app/front/Touches.cpp
  app/front/Ui.cpp
)

# --- balance lab (strategies, sweeps, plots, reports) -------------------------
set(LAB_SRC
  lab/ChartBuilder.cpp
  lab/ChildProcess.cpp
  lab/CohortTable.cpp
  lab/Csv.cpp
  lab/Gnuplot.cpp
  lab/LabCommands.cpp
  lab/LabObserver.cpp
  lab/LabSim.cpp
  lab/Ledger.cpp
  lab/LocalRuns.cpp
  lab/Milestone.cpp
  lab/Player.cpp
  lab/PlotCommand.cpp
  lab/ProcessPool.cpp
  lab/ReportCommand.cpp
  lab/ResultDir.cpp
  lab/RunSetup.cpp
  lab/SlurmBatch.cpp
  lab/SlurmClient.cpp
  lab/SlurmSweep.cpp
  lab/SweepCommand.cpp
  lab/SweepFolder.cpp
  lab/SweepPlan.cpp
  lab/TerminalProgress.cpp
  lab/Timeline.cpp
  lab/TuneCommand.cpp
  lab/UpgradeShop.cpp
  lab/strategies/PaybackFirst.cpp
  lab/strategies/Strategy.cpp
  lab/strategies/StrategyRegistry.cpp
)

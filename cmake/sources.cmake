# The program's sources, one list per library, relative to the repository's
# root. The desktop build (CMakeLists.txt), the fuzz build (fuzz/) and the
# browser build (web/) all take their files from here, so a new file is added
# once and every build names exactly what it compiles.

# --- engine layer ---------------------------------------------------------
# The window (SDL video, OpenGL, Dear ImGui) belongs to the front end: see
# WINDOW_SRC. libcurl's web client (platform/HttpClientCurl.cpp) is the desktop's; the
# browser's own platform files are BROWSER_SRC.
set(PLATFORM_SRC
  platform/Animation.cpp
  platform/AppEvents.cpp
  platform/Attribution.cpp
  platform/Discovery.cpp
  platform/Files.cpp
  platform/FolderLock.cpp
  platform/Json.cpp
  platform/Log.cpp
  platform/Paths.cpp
  platform/PendingAppEvents.cpp
  platform/Physics.cpp
  platform/Preferences.cpp
  platform/Rendering.cpp
  platform/Resources.cpp
  platform/Scene.cpp
  platform/internal/Scheduler.cpp
  platform/Types.cpp
  platform/Ui.cpp
  platform/internal/CurlLibrary.cpp
  platform/HttpClientCurl.cpp
  platform/HttpClient.cpp
)

# The desktop's SDL window, part of the front end.
set(WINDOW_SRC
  platform/window/Window.cpp
)

# The browser's platform files (emscripten's fetch, page and storage), in
# place of platform/HttpClientCurl.cpp in the browser build.
set(BROWSER_SRC
  platform/browser/HttpClientFetch.cpp
  platform/browser/Page.cpp
  platform/browser/Storage.cpp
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
# main/main.cpp, the desktop's entry point, is the executable's own.
set(APP_SRC
  app/config/AssetsFolder.cpp
  app/cli/CommandLine.cpp
  app/config/Config.cpp
  app/scenes/FirstScene.cpp
  app/config/GameConfig.cpp
  app/scenes/GameScene.cpp
  app/scenes/HudBuilder.cpp
  app/scenes/LayerTemplate.cpp
  app/scenes/MachineBuilder.cpp
  app/cli/PlayOptions.cpp
  app/scenes/Program.cpp
  app/cli/ProgressBar.cpp
  app/scenes/SceneKit.cpp
  app/cli/SimRunner.cpp
  app/cli/StopSignals.cpp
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

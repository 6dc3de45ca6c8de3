// Frame time of the page in headless Chromium on the phone's screen (390 ×
// 844, device scale 3, software WebGL), for comparison with the desktop
// program's offscreen frames. A figure, not a test: it prints and exits 0.
//
//   node --experimental-websocket web/test/frame_bench.mjs [BUILD_WEB_FOLDER] [SECONDS] [QUERY]
//
// QUERY is added to the page's address (frame-budget-ms=5000 keeps the
// full look whatever the frame time).
import { Browser } from "./cdp.mjs";
import { serve } from "../serve.mjs";

const folder = process.argv[2] || "build-web";
const seconds = Number(process.argv[3] || 15);
const query = process.argv[4] ? `?${process.argv[4]}` : "";
const server = await serve(folder, 0);
const browser = await Browser.launch();
try {
  const page = await browser.newPage();
  await page.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page.send("Page.navigate", { url: `http://localhost:${server.address().port}/${query}` });
  await page.waitFor("window.borerStarted && borerState().scene === 1", 120000, "the game scene");
  // Past the first frames' set-up, and the quality step's first choices.
  await new Promise((r) => setTimeout(r, 3000));
  const settled = await page.evaluate("borerState().frames + 20");
  await page.waitFor(`borerState().frames >= ${settled}`, 600000, "20 frames");
  await page.evaluate("Module._borer_reset_frame_time()");
  const start = await page.evaluate("({ frames: borerState().frames, at: performance.now() })");
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const end = await page.evaluate("({ frames: borerState().frames, at: performance.now(), ms: borerState().frameMs, step: borerState().qualityStep })");
  const frames = end.frames - start.frames;
  const interval = (end.at - start.at) / frames;
  console.log(JSON.stringify({ frames, frameIntervalMs: +interval.toFixed(2), frameWorkMs: +end.ms.toFixed(2), qualityStep: end.step }));
} finally {
  await browser.close();
  server.close();
}

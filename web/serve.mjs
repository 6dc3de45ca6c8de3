// Serves the browser build (build-web/) on this machine, with the headers
// the page wants: the two cross-origin isolation headers (so the browser
// may give the page threads and precise timers) and the wasm type.
//
//   node web/serve.mjs [FOLDER] [PORT] [HOST]   (PORT 0: any free port;
//                                               HOST 0.0.0.0: every interface)
// Prints "Serving FOLDER at http://HOST:PORT/" once it listens (with every
// address of this machine when it listens on all of them).
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

export function serve(folder, port = 0, host = "127.0.0.1") {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end("bad request");
      return;
    }
    if (name.endsWith("/")) name += "index.html";
    const file = path.resolve(root, "." + name);
    // Nothing outside the folder, whatever the path says.
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end("forbidden");
      return;
    }
    fs.readFile(file, (err, data) => {
      const headers = {
        "Cross-Origin-Opener-Policy": "same-origin",
        "Cross-Origin-Embedder-Policy": "require-corp",
        "Cache-Control": "no-cache",
      };
      if (err) {
        res.writeHead(404, headers).end("not found");
        return;
      }
      headers["Content-Type"] = TYPES[path.extname(file)] || "application/octet-stream";
      res.writeHead(200, headers).end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || "build-web";
  const port = Number(process.argv[3] || 8080);
  const host = process.argv[4] || "127.0.0.1";
  if (!fs.existsSync(path.join(folder, "index.html"))) {
    console.error(`serve: ${folder}/index.html not found; build the page first (make web)`);
    process.exit(2);
  }
  serve(folder, port, host).then(
    (server) => {
      const at = server.address().port;
      const everywhere = host === "0.0.0.0" || host === "::";
      const hosts = everywhere
        ? Object.values(os.networkInterfaces()).flat().filter((a) => a && a.family === "IPv4").map((a) => a.address)
        : [host];
      console.log(`Serving ${folder} at ${hosts.map((h) => `http://${h}:${at}/`).join(" ")}`);
      if (everywhere) console.log("(a phone on this network opens the address of this machine's network card)");
    },
    (err) => {
      console.error(`serve: cannot listen on ${host} port ${port}: ${err.message}`);
      process.exit(1);
    });
}

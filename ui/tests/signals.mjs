// Ctrl-C and SIGTERM end the program at once, whatever it is waiting for:
// an open event stream, a request whose head never ends, and (under Xvfb,
// when it is installed) a native dialog that nobody answers.
//
//   node signals.mjs PROGRAM
//
// Each run starts `PROGRAM --bridge` under a temporary HOME, leaves it
// waiting, sends the signal and requires the process to be gone within
// LIMIT_MS; a program that hangs fails here instead of never ending.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const LIMIT_MS = 2000;
const program = process.argv[2];
if (!program || !existsSync(program)) {
  console.error(`usage: node signals.mjs PROGRAM (no program at ${program})`);
  process.exit(2);
}
const root = mkdtempSync(join(tmpdir(), "ofd-signals-"));
const xvfb = ["/usr/bin/Xvfb", "/usr/local/bin/Xvfb"].find((p) => existsSync(p));

function started(child, pattern, what) {
  let log = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start:\n${log}`)), 20000);
    const onData = (chunk) => {
      log += chunk;
      const found = pattern.exec(log);
      if (found) {
        clearTimeout(timer);
        resolve(found);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (chunk) => { log += chunk; });
    child.on("exit", (code) => reject(new Error(`${what} ended (${code}):\n${log}`)));
  });
}

// Sends raw bytes and keeps the connection open.
function hold(port, bytes) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1", () => {
      socket.write(bytes);
      resolve(socket);
    });
    socket.on("error", () => {});
  });
}

async function startBridge(env) {
  const child = spawn(program, ["--bridge"], { env, stdio: ["ignore", "pipe", "pipe"] });
  const [url, port, token] = await started(child, /http:\/\/127\.0\.0\.1:(\d+)\/t\/([0-9a-f]+)\/index\.html/, "the bridge");
  return { child, url, port: Number(port), token };
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once("exit", () => resolve());
  });
}

// Sends `signal` and waits at most LIMIT_MS; kills a hung program.
async function endsAtOnce(child, signal, what) {
  const t0 = Date.now();
  child.kill(signal);
  const inTime = await Promise.race([ended(child).then(() => true),
    new Promise((resolve) => setTimeout(() => resolve(false), LIMIT_MS))]);
  if (!inTime) {
    child.kill("SIGKILL");
    await ended(child);
    throw new Error(`${what}: still running ${LIMIT_MS} ms after ${signal}`);
  }
  console.log(`ok    ${what}: ${signal} ended it in ${Date.now() - t0} ms`);
}

function environment(extra = {}) {
  const home = mkdtempSync(join(root, "home-"));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), TMPDIR: root, ...extra };
  for (const name of ["APPDATA", "USERPROFILE", "WAYLAND_DISPLAY", "OFD_FONT_DIRS"]) delete env[name];
  if (!extra.DISPLAY) delete env.DISPLAY;
  return env;
}

let failed = 0;
const sockets = [];
async function run(what, body) {
  try {
    await body();
  } catch (e) {
    failed += 1;
    console.log(`FAIL  ${what}\n      ${String(e && e.stack || e).split("\n").join("\n      ")}`);
  }
  for (const s of sockets.splice(0)) s.destroy();
}

for (const signal of ["SIGINT", "SIGTERM"]) {
  await run(`without a display, ${signal}`, async () => {
    const bridge = await startBridge(environment());
    const host = `Host: 127.0.0.1:${bridge.port}\r\n`;
    sockets.push(await hold(bridge.port, `GET /t/${bridge.token}/events HTTP/1.1\r\n${host}\r\n`));
    sockets.push(await hold(bridge.port, `POST /t/${bridge.token}/invoke/get_startup HTTP/1.1\r\n${host}`));
    sockets.push(await hold(bridge.port,
      `POST /t/${bridge.token}/invoke/get_startup HTTP/1.1\r\n${host}Content-Length: 100\r\n\r\n{`));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await endsAtOnce(bridge.child, signal, `without a display, with a stream and half-sent requests`);
  });
}

if (!xvfb) {
  console.log("skipped: the dialog case needs Xvfb (apt-get install xvfb)");
} else {
  await run("a native dialog open", async () => {
    const server = spawn(xvfb, ["-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x860x24"],
      { stdio: ["ignore", "pipe", "pipe"] });
    try {
      const [, display] = await started(server, /^(\d+)\s*$/m, "Xvfb");
      const bridge = await startBridge(environment({ DISPLAY: `:${display}`, GTK_USE_PORTAL: "0", NO_AT_BRIDGE: "1" }));
      const host = `Host: 127.0.0.1:${bridge.port}\r\n`;
      sockets.push(await hold(bridge.port,
        `POST /t/${bridge.token}/dialog/open HTTP/1.1\r\n${host}Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}`));
      await new Promise((resolve) => setTimeout(resolve, 1500));  // the dialog is up and waits
      await endsAtOnce(bridge.child, "SIGTERM", "a native dialog open");
    } finally {
      server.kill("SIGTERM");
      await ended(server);
    }
  });
}
rmSync(root, { recursive: true, force: true });
process.exit(failed ? 1 : 0);

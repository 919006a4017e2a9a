// The web page in Debian's chromium, headless, driven by puppeteer-core (no browser is
// downloaded), served by scripts/serve-web.
//   contract: index.html?picture=URL&angle=A&size=N holds exactly what glintara-render makes
//             of the same picture, on both canvases;
//   camera:   a fake camera playing an MJPEG file: frames arrive, both canvases change, S
//             stops and restarts the turning, the pointer steers, full screen, the snapshot,
//             the recording and the size work, the frame rate is reported; no camera, a
//             refused camera, a browser without WebAssembly SIMD and a missing picture each
//             get one sentence;
//   rate:     for make bench, the frames shown a second from the fake camera at each size.
//
//   node page_test.mjs contract|camera|rate SITE [RENDER_BINARY]
// Exits 77, which CTest reports as skipped, when Chromium, Node's packages or the page are
// missing.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const CHROMIUM = '/usr/bin/chromium';
const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '..', '..');
const [group, site, renderBinary] = process.argv.slice(2);

function skip(reason) {
    console.log(`skipped: ${reason}`);
    process.exit(77);
}

// Content: a natural photograph of opencv-doc's, a grey one, and generated stripes and colours.
const DOC_DATA = '/usr/share/doc/opencv-doc/examples/data';
const PICTURES = {
    'whale.png': ['-i', `${DOC_DATA}/rubberwhale1.png`, '-pix_fmt', 'rgb24'],
    'basketball.png': ['-i', `${DOC_DATA}/basketball1.png`, '-pix_fmt', 'gray'],
    'testsrc.png': ['-f', 'lavfi', '-i', 'testsrc2=size=1280x720', '-frames:v', '1',
                    '-pix_fmt', 'rgb24'],
};

// glintara-render's pictures as RGBA bytes, alpha 255.
// glintara-render's pictures, the controls of `look` ("zoom=2&center=0.3,0.6") as its options.
function rendered(picture, angle, size, scratch, look = '') {
    const name = `${angle}-${size}-${look.replace(/[^a-z0-9.]+/g, '_')}`;
    const star = path.join(scratch, `star-${name}.png`);
    const capture = path.join(scratch, `capture-${name}.png`);
    const options = [...new URLSearchParams(look)].flatMap(([control, value]) => [`--${control}`, value]);
    execFileSync(renderBinary, ['--quiet', '--size', String(size), '--angle', String(angle),
                                ...options, '--capture', capture, picture, star]);
    const rgba = (file) => execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo',
                                                   '-pix_fmt', 'rgba', '-'],
                                        {maxBuffer: 1 << 28});
    return {capture: rgba(capture), glintara: rgba(star)};
}

// A canvas's RGBA bytes.
async function canvasBytes(page, id) {
    const encoded = await page.evaluate((canvasId) => {
        const canvas = document.getElementById(canvasId);
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) {
            text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
        }
        return btoa(text);
    }, id);
    return Buffer.from(encoded, 'base64');
}

function assertSameBytes(actual, expected, what) {
    assert.equal(actual.length, expected.length, `${what}: ${actual.length} bytes, not ${expected.length}`);
    const first = actual.findIndex((byte, i) => byte !== expected[i]);
    let differing = 0;
    for (let i = 0; i < actual.length; i += 1) {
        differing += actual[i] !== expected[i] ? 1 : 0;
    }
    assert.equal(differing, 0, `${what}: ${differing} bytes differ, the first at byte ${first}`);
}

async function serveSite(folders) {
    const server = spawn(path.join(sourceDir, 'scripts', 'serve-web'), ['--port', '0', ...folders],
                         {stdio: ['ignore', 'pipe', 'inherit']});
    // However this script ends, the server goes with it: CTest waits for the pipes it holds.
    process.on('exit', () => server.kill());
    const url = await new Promise((resolve, reject) => {
        server.stdout.once('data', (line) => resolve(String(line).match(/http:\S+/)[0]));
        server.once('exit', (status) => reject(new Error(`serve-web ended with ${status}`)));
    });
    return {url, stop: () => server.kill()};
}

// Runs `work` with a headless Chromium of its own profile, closed and removed afterwards.
async function withBrowser(puppeteer, flags, work) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glintara-chromium-'));
    const browser = await puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir: profile,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               ...flags],
    });
    try {
        return await work(browser);
    } finally {
        await browser.close();
        fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5});
    }
}

const bodyData = (page, name) => page.evaluate((key) => document.body.dataset[key], name);

async function testContract(puppeteer, url, scratch) {
    const rows = [
        ['whale.png', 0, 640], ['whale.png', 45, 1080], ['basketball.png', 200, 640],
        ['testsrc.png', 137, 640], ['testsrc.png', 359, 1080],
        ['whale.png', 30, 640, 'zoom=2&center=0.3,0.6&speed=-2'],
        ['testsrc.png', 90, 1080, 'center-x=0.125&zoom=7.5&turning=off'],
        ['basketball.png', 15, 640, 'fill=on&zoom=1.5'],
        ['testsrc.png', 20, '1280x720', 'fill=on&zoom=1.25'], ['whale.png', 300, '720x1280'],
    ];
    await withBrowser(puppeteer, [], async (browser) => {
        for (const [picture, angle, size, look = ''] of rows) {
            const what = `${picture} at ${angle} degrees, ${size}${look ? ', ' + look : ''}`;
            const page = await browser.newPage();
            await page.goto(`${url}index.html?picture=${picture}&angle=${angle}&size=${size}` +
                            (look ? `&${look}` : ''));
            await page.waitForFunction(() => document.body.dataset.ready === '1' ||
                                             !document.getElementById('message').hidden);
            assert.equal(await bodyData(page, 'ready'), '1',
                         `${what}: ${await page.$eval('#message', (m) => m.textContent)}`);
            const expected = rendered(path.join(scratch, picture), angle, size, scratch, look);
            assertSameBytes(await canvasBytes(page, 'capture'), expected.capture, `${what}, Capture`);
            assertSameBytes(await canvasBytes(page, 'glintara'), expected.glintara, `${what}, Glintara`);
            console.log(`ok: ${what}`);
            await page.close();
        }
    });
}

// Waits until the page has shown `more` frames past those it had shown.
async function framesLater(page, more) {
    const from = Number((await bodyData(page, 'frames')) || 0);
    await page.waitForFunction((until) => Number(document.body.dataset.frames) >= until,
                               {timeout: 60000}, from + more);
}

// Chromium's flags for a fake 30 fps camera playing a generated MJPEG clip, over and over.
function fakeCamera(scratch) {
    const clip = path.join(scratch, 'camera.mjpeg');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=640x480:rate=30',
                            '-t', '3', '-pix_fmt', 'yuvj420p', '-q:v', '3', '-f', 'mjpeg', clip]);
    return ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
            `--use-file-for-fake-video-capture=${clip}`];
}

async function testCamera(puppeteer, url, scratch) {
    await withBrowser(puppeteer, fakeCamera(scratch), async (browser) => {
        const page = await browser.newPage();
        await page.goto(`${url}index.html`);
        await page.waitForFunction(() => Number(document.body.dataset.frames) >= 10, {timeout: 60000});
        const before = [await canvasBytes(page, 'capture'), await canvasBytes(page, 'glintara')];
        const angle = Number(await bodyData(page, 'angle'));
        await framesLater(page, 5);
        const after = [await canvasBytes(page, 'capture'), await canvasBytes(page, 'glintara')];
        assert.notDeepEqual(after[0], before[0], 'Capture does not change');
        assert.notDeepEqual(after[1], before[1], 'Glintara does not change');
        assert.ok(Number(await bodyData(page, 'angle')) >= angle + 5, 'the triangle does not turn');

        await page.keyboard.press('s');
        await framesLater(page, 1);
        const held = await bodyData(page, 'angle');
        await framesLater(page, 5);
        assert.equal(await bodyData(page, 'angle'), held, 'S does not stop the turning');
        await page.keyboard.press('S');
        await framesLater(page, 5);
        assert.notEqual(await bodyData(page, 'angle'), held, 'S does not restart the turning');

        await testSteering(page);
        await testLink(browser, page, url);
        await testKeeping(browser, page, scratch);
        await testFilledFullScreen(page);
        await page.select('#size', '1080');
        await framesLater(page, 2);
        assert.deepEqual(await page.$$eval('canvas', (all) => all.map((c) => [c.width, c.height])),
                         [[1080, 810], [1080, 1080]]);
        await page.waitForFunction(() => document.body.dataset.fps !== undefined, {timeout: 5000});
        assert.match(await page.$eval('#rate', (r) => r.textContent), /^\d+\.\d frames a second$/);
        console.log(`ok: the camera's frames, S, ${await bodyData(page, 'fps')} frames a second`);
    });
}

// The pointer on Capture: a click samples under it, the wheel zooms by the fourth root of 2,
// a right click and a second tap go back to the middle, a drag follows the pointer.
async function testSteering(page) {
    const box = await page.$eval('#capture', (canvas) => {
        const r = canvas.getBoundingClientRect();
        return {left: r.left, top: r.top, across: r.width / canvas.width, down: r.height / canvas.height};
    });
    // The middle of capture pixel (x, y), on the screen.
    const at = (x, y) => [box.left + (x + 0.5) * box.across, box.top + (y + 0.5) * box.down];
    const sampleAfter = async (step) => {
        await step();
        await framesLater(page, 2);
        return bodyData(page, 'sample');
    };
    assert.equal(await sampleAfter(() => page.mouse.click(...at(160, 120))), '0.2508,0.2510,1.0000');
    assert.equal(await sampleAfter(() => page.mouse.wheel({deltaY: -100})), '0.2508,0.2510,1.1892');
    assert.equal(await sampleAfter(() => page.mouse.click(...at(9, 9), {button: 'right'})),
                 '0.5000,0.5000,1.0000');
    const drag = async () => {
        await page.mouse.move(...at(100, 100));
        await page.mouse.down();
        await page.mouse.move(...at(600, 400), {steps: 4});
        await page.mouse.up();
    };
    assert.equal(await sampleAfter(drag), '0.9383,0.8344,1.0000');
    const doubleTap = async () => {
        await page.touchscreen.tap(...at(320, 240));
        await page.touchscreen.tap(...at(320, 240));
    };
    assert.equal(await sampleAfter(doubleTap), '0.5000,0.5000,1.0000');
}

// The look on screen goes into the address and the browser's storage: "Copy link" gives an
// address that opens on that look, and a visit with no address starts from the kept one.
async function testLink(browser, page, url) {
    await page.mouse.click(...(await page.$eval('#capture', (canvas) => {
        const r = canvas.getBoundingClientRect();
        return [r.left + r.width * 0.75, r.top + r.height * 0.25];
    })));
    await framesLater(page, 2);
    await page.keyboard.press('s');  // held, so that the angle in the link stays the one shown
    await framesLater(page, 35);
    await page.click('#copy-link');
    const link = await page.evaluate(() => location.href);
    const sample = await bodyData(page, 'sample');
    const angle = await bodyData(page, 'angle');
    assert.match(link, /center-x=0\.7\d*&center-y=0\.2\d*/, link);
    for (const address of [link, `${url}index.html`]) {
        const other = await browser.newPage();
        await other.goto(address);
        await framesLater(other, 3);
        assert.equal(await bodyData(other, 'sample'), sample, `${address} does not bring the sample back`);
        assert.equal(await bodyData(other, 'angle'), angle, `${address} does not bring the angle back`);
        await other.close();
    }
    await page.keyboard.press('s');
    await page.mouse.click(...(await page.$eval('#capture', (canvas) => {
        const r = canvas.getBoundingClientRect();
        return [r.left + 1, r.top + 1];
    })), {button: 'right'});
    await framesLater(page, 35);
    console.log(`ok: Copy link and the kept look bring back ${sample} at ${angle} degrees`);
}

// The first file of that extension the browser saves into `folder`, once it is complete.
async function savedFile(folder, extension) {
    for (let waited = 0; waited < 60000; waited += 100) {
        const name = fs.readdirSync(folder).find((file) => file.endsWith(extension));
        if (name) {
            return path.join(folder, name);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no ${extension} file was saved`);
}

function probe(file) {
    return execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
                                    'stream=codec_name,width,height', '-of', 'csv=p=0', file],
                        {encoding: 'utf8'}).trim();
}

// Full screen shows the kaleidoscope alone, and a double click on it goes back; Snapshot saves
// it as a PNG; Record and Stop recording save a WebM of it.
async function testKeeping(browser, page, scratch) {
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'glintara');
    await page.click('#glintara', {count: 2});
    await page.waitForFunction(() => document.fullscreenElement === null);

    const folder = fs.mkdirSync(path.join(scratch, 'saved'), {recursive: true});
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
    await page.click('#snapshot');
    assert.equal(probe(await savedFile(folder, '.png')), 'png,640,640');
    await page.click('#record');
    assert.equal(await page.$eval('#record', (b) => b.textContent), 'Stop recording');
    await framesLater(page, 30);
    await page.click('#record');
    assert.match(probe(await savedFile(folder, '.webm')), /^vp[89],640,640$/);
}

// Fill on, full screen is drawn at the screen's own size (its device pixels, each side up to a
// multiple of 8); out of full screen and with the fill off, the size menu's square again.
async function testFilledFullScreen(page) {
    const sizes = () => page.$$eval('canvas', (all) => all.map((c) => [c.width, c.height]));
    await page.click('#fill');
    assert.equal(await page.$eval('#fill', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'glintara');
    const screen = await page.evaluate(() => {
        const up = (length) => Math.ceil(Math.round(length * devicePixelRatio) / 8) * 8;
        return [up(innerWidth), up(innerHeight)];
    });
    await page.waitForFunction((w, h) => {
        const canvas = document.getElementById('glintara');
        return canvas.width === w && canvas.height === h;
    }, {timeout: 20000}, ...screen);
    await framesLater(page, 2);
    assert.match(await bodyData(page, 'look'), /(^|&)fill=on(&|$)/);
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.click('#fill');
    await framesLater(page, 2);
    assert.deepEqual(await sizes(), [[640, 480], [640, 640]]);
    console.log(`ok: the fill in full screen is drawn at ${screen.join('x')}`);
}

// make bench: the frames the page shows a second from the fake 30 fps camera, at each size,
// over ten seconds. Measured, not tested.
async function measureRate(puppeteer, url, scratch) {
    await withBrowser(puppeteer, fakeCamera(scratch), async (browser) => {
        const page = await browser.newPage();
        await page.goto(`${url}index.html`);
        for (const [size, fill] of [['640', false], ['1080', false], ['1280x720', true]]) {
            if (fill) {
                await page.click('#fill');
            }
            await page.select('#size', size);
            await framesLater(page, 30);
            const count = () => page.evaluate(() => [Number(document.body.dataset.frames),
                                                     performance.now()]);
            const [fromFrames, fromTime] = await count();
            await new Promise((resolve) => setTimeout(resolve, 10000));
            const [toFrames, toTime] = await count();
            const rate = ((toFrames - fromFrames) * 1000) / (toTime - fromTime);
            console.log(`web page in headless Chromium, ${size}${fill ? ' filled' : ''}, 30 fps camera: ` +
                        `${rate.toFixed(1)} frames a second shown`);
        }
    });
}

// Music: a fake microphone playing a click track (120 a minute) over and over; with the star
// held (speed 0) and beat-angle 30 in the address, the angle steps by 30 on the clicks, and
// only by 30s.
async function testMusic(puppeteer, url, scratch) {
    const clicks = path.join(scratch, 'clicks.wav');
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i',
                            'aevalsrc=exprs=if(gte(t\\,0.5)*lt(mod(t-0.5\\,0.5)\\,0.005)\\,' +
                            '0.8*sin(2*PI*2000*t)\\,0):s=48000:d=4', '-c:a', 'pcm_s16le', clicks]);
    const flags = [...fakeCamera(scratch), `--use-file-for-fake-audio-capture=${clicks}`,
                   '--autoplay-policy=no-user-gesture-required'];
    await withBrowser(puppeteer, flags, async (browser) => {
        const page = await browser.newPage();
        await page.goto(`${url}index.html?speed=0&beat-angle=30`);
        await framesLater(page, 10);
        assert.equal(await bodyData(page, 'angle'), '0', 'the star turns with no music');
        await page.click('#music');
        await page.waitForFunction(() => Number(document.body.dataset.angle) >= 90,
                                   {timeout: 60000});
        assert.equal(Number(await bodyData(page, 'angle')) % 30, 0);
        assert.equal(await page.$eval('#music', (b) => b.getAttribute('aria-pressed')), 'true');
        assert.match(await page.evaluate(() => location.search), /beat-angle=30/);
        console.log(`ok: the music steps the star to ${await bodyData(page, 'angle')} degrees`);
    });
}

// What the page says when it cannot work, one sentence each, and its buttons off.
async function testProblems(puppeteer, url) {
    const rows = [
        ['no camera', ['--use-fake-ui-for-media-stream'], null, '', /No camera was found/],
        ['a refused camera', ['--use-fake-ui-for-media-stream=deny',
                              '--use-fake-device-for-media-stream'], null, '', /not allowed/],
        ['no WebAssembly SIMD', [], () => { WebAssembly.validate = () => false; }, '',
         /needs WebAssembly with SIMD/],
        ['a missing picture', [], null, '?picture=missing.png', /missing\.png: 404/],
    ];
    for (const [what, flags, before, query, sentence] of rows) {
        await withBrowser(puppeteer, flags, async (browser) => {
            const page = await browser.newPage();
            if (before) {
                await page.evaluateOnNewDocument(before);
            }
            await page.goto(`${url}index.html${query}`);
            await page.waitForSelector('#message:not([hidden])', {timeout: 60000});
            assert.match(await page.$eval('#message', (m) => m.textContent), sentence, what);
            assert.ok(await page.$eval('#record', (b) => b.disabled), `${what}: Record still on`);
            console.log(`ok: ${what}`);
        });
    }
}

async function main() {
    if (!fs.existsSync(CHROMIUM)) {
        skip(`${CHROMIUM} is not installed`);
    }
    if (!site || !fs.existsSync(path.join(site, 'glintara.wasm'))) {
        skip(`${site}: the web page is not built (make web)`);
    }
    let puppeteer;
    try {
        puppeteer = (await import('puppeteer-core')).default;
    } catch {
        skip('puppeteer-core is not installed (npm ci in tests/web)');
    }
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'glintara-web-'));
    const server = await serveSite([site, scratch]);
    try {
        if (group === 'contract') {
            for (const [name, input] of Object.entries(PICTURES)) {
                execFileSync('ffmpeg', ['-v', 'error', ...input, '-frames:v', '1', '-y',
                                        path.join(scratch, name)]);
            }
            await testContract(puppeteer, server.url, scratch);
        } else if (group === 'camera') {
            await testCamera(puppeteer, server.url, scratch);
            await testMusic(puppeteer, server.url, scratch);
            await testProblems(puppeteer, server.url);
        } else {
            await measureRate(puppeteer, server.url, scratch);
        }
    } finally {
        server.stop();
        fs.rmSync(scratch, {recursive: true, force: true});
    }
}

main().catch((error) => {
    console.error(error.stack || error);
    process.exit(1);
});

// The page: the camera through getUserMedia, each of its frames through the renderer in
// WebAssembly, and the two pictures onto their canvases, one degree further each frame; S, the
// pointer's steering and the buttons. With ?picture=URL&angle=A&size=N (or WxH) it renders that
// picture once instead, without the camera, and then sets document.body.dataset.ready to "1".
'use strict';

(() => {
    // The smallest module that uses a SIMD instruction: valid only where WebAssembly has SIMD.
    const SIMD_PROBE = new Uint8Array([
        0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0,
        253, 15, 253, 98, 11,
    ]);
    const DOUBLE_TAP_MS = 350;

    const $ = (id) => document.getElementById(id);

    // One plain sentence on the page, for whatever keeps it from working.
    function say(sentence) {
        $('message').textContent = sentence;
        $('message').hidden = false;
    }

    function webAssemblySimd() {
        try {
            return typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE);
        } catch {
            return false;
        }
    }

    // A C string in the renderer's memory.
    function cString(module, address) {
        const end = module.HEAPU8.indexOf(0, address);
        return new TextDecoder().decode(module.HEAPU8.subarray(address, end));
    }

    const SWITCH = 1;  // a control's kind, as the table has it: 0 whole, 1 switch, 2 decimal
    const SIDE_STEP = 8;  // a canvas's sides are multiples of it, from 128 to 4096

    // A size as the address or the size menu writes it: "N" for N x N, or "WxH".
    function readSize(text) {
        const [width, height = width] = String(text).split('x').map(Number);
        return {width, height};
    }

    // The canvas covering an area of device pixels: each side up to a multiple of 8, as the
    // renderer takes them.
    function covering(width, height) {
        const side = (length) => Math.min(4096, Math.max(128,
            Math.ceil(Math.round(length) / SIDE_STEP) * SIDE_STEP));
        return {width: side(width), height: side(height)};
    }

    // The table of controls the renderer describes: name, range, default and kind of each.
    function controlTable(module) {
        const rows = [];
        for (let row = 0; row < module._glintara_control_count(); row += 1) {
            const range = (which) => module._glintara_control_range(row, which);
            rows.push({row, name: cString(module, module._glintara_control_name(row)),
                       least: range(0), most: range(1), byDefault: range(2), kind: range(3)});
        }
        return rows;
    }

    // A value as an address writes it, within the control's range; null for anything else.
    function readValue(control, text) {
        if (control.kind === SWITCH) {
            const words = {on: 1, true: 1, 1: 1, off: 0, false: 0, 0: 0};
            return text in words ? words[text] : null;
        }
        if (!/^[+-]?\d+(\.\d+)?$/.test(text)) {
            return null;
        }
        const value = Number(text);
        const whole = control.kind === 0;
        if (whole && !Number.isInteger(value)) {
            return null;
        }
        if (control.name === 'angle') {
            return ((value % 360) + 360) % 360;  // any whole number of degrees, as the options take
        }
        return value >= control.least && value <= control.most ? value : null;
    }

    // The controls an address or a kept look names ("zoom=2&center=0.3,0.6"), set on the
    // renderer; what cannot be read is left as it was, and said.
    function applyLook(renderer, parameters) {
        const refused = [];
        const given = new Map(parameters);
        if (given.has('center')) {
            const [x, y] = given.get('center').split(',');
            given.set('center-x', x ?? '');
            given.set('center-y', y ?? '');
            given.delete('center');
        }
        for (const control of renderer.controls) {
            if (!given.has(control.name)) {
                continue;
            }
            const value = readValue(control, given.get(control.name));
            if (value === null) {
                refused.push(`${control.name}=${given.get(control.name)}`);
            } else {
                renderer.setControl(control, value);
            }
        }
        return refused;
    }

    // The look on screen as an address's query: the controls away from their defaults.
    function lookQuery(renderer) {
        const query = new URLSearchParams();
        for (const control of renderer.controls) {
            const value = renderer.control(control);
            if (value !== control.byDefault) {
                const written = control.kind === SWITCH ? (value ? 'on' : 'off')
                                                        : String(Number(value.toFixed(4)));
                query.set(control.name, written);
            }
        }
        return query.toString();
    }

    // The renderer in WebAssembly on a W x H canvas, through its C interface.
    class Renderer {
        constructor(module, {width, height}) {
            this.module = module;
            this.handle = module._glintara_create(width, height);
            if (!this.handle) {
                throw new Error(`the renderer cannot be made at ${width}x${height}`);
            }
            this.controls = controlTable(module);
            this.measure(width, height);
        }

        control(control) {
            return this.module._glintara_control(this.handle, control.row);
        }
        setControl(control, value) {
            this.module._glintara_set_control(this.handle, control.row, value);
        }

        measure(width, height) {
            this.width = width;
            this.height = height;
            this.captureWidth = Math.min(width, height);
            this.captureHeight = this.module._glintara_capture_height(this.handle);
        }

        // Another canvas from the next frame on; the angle and the steering stay.
        resize({width, height}) {
            if (width === this.width && height === this.height) {
                return;
            }
            if (this.module._glintara_resize(this.handle, width, height) !== 0) {
                throw new Error(`the renderer cannot be made at ${width}x${height}`);
            }
            this.measure(width, height);
        }

        controlNamed(name) {
            return this.controls.find((control) => control.name === name);
        }

        // Renders RGBA pixels at the current angle, then turns on.
        render(pixels, width, height) {
            const at = this.module._glintara_picture(this.handle, width, height);
            if (!at) {
                throw new Error('there is no memory for the picture');
            }
            this.module.HEAPU8.set(pixels, at);
            if (this.module._glintara_render(this.handle, performance.now() / 1000) !== 0) {
                throw new Error('the renderer failed');
            }
        }

        // From now on the renderer hears mono samples at `sampleRate` for the reactions.
        startListening(sampleRate) {
            if (this.module._glintara_listen_start(this.handle, sampleRate) !== 0) {
                throw new Error(`the renderer cannot listen at ${sampleRate} Hz`);
            }
        }
        // Hears a block of mono samples that has just arrived.
        listen(samples) {
            const at = this.module._glintara_sound(this.handle, samples.length);
            if (at) {
                new Float32Array(this.module.HEAPU8.buffer, at, samples.length).set(samples);
                this.module._glintara_listen(this.handle, samples.length, performance.now() / 1000);
            }
        }

        // The last render's pictures, as views of the renderer's own memory.
        picture(address, width, height) {
            const bytes = new Uint8ClampedArray(this.module.HEAPU8.buffer, address, width * height * 4);
            return new ImageData(bytes, width, height);
        }
        capture() {
            return this.picture(this.module._glintara_capture(this.handle), this.captureWidth,
                                this.captureHeight);
        }
        kaleidoscope() {
            return this.picture(this.module._glintara_kaleidoscope(this.handle), this.width,
                                this.height);
        }

        get angle() {
            return this.module._glintara_angle(this.handle);
        }
        set angle(degrees) {
            this.module._glintara_set_angle(this.handle, degrees);
        }
        toggleTurning() {
            this.module._glintara_toggle_turning(this.handle);
        }
        // Back to the middle first if `reset`, the centre under capture pixel (x, y) unless x
        // is negative, and `zoomSteps` steps of the fourth root of 2 closer.
        steer(reset, x, y, zoomSteps) {
            this.module._glintara_steer(this.handle, reset ? 1 : 0, x, y, zoomSteps);
        }
        // What is sampled: "x,y,zoom", the centre as fractions of the picture.
        get sample() {
            const value = (which) => this.module._glintara_sample(this.handle, which).toFixed(4);
            return `${value(0)},${value(1)},${value(2)}`;
        }
    }

    // The canvases take the renderer's sizes, then its pictures.
    function show(renderer) {
        const capture = $('capture');
        const glintara = $('glintara');
        if (capture.width !== renderer.captureWidth || capture.height !== renderer.captureHeight) {
            capture.width = renderer.captureWidth;
            capture.height = renderer.captureHeight;
        }
        if (glintara.width !== renderer.width || glintara.height !== renderer.height) {
            glintara.width = renderer.width;
            glintara.height = renderer.height;
        }
        capture.getContext('2d').putImageData(renderer.capture(), 0, 0);
        glintara.getContext('2d').putImageData(renderer.kaleidoscope(), 0, 0);
    }

    // A picture's RGBA pixels exactly as stored, with no colour management.
    async function picturePixels(url) {
        const response = await fetch(url);
        if (!response.ok) {
            throw new Error(`${url}: ${response.status} ${response.statusText}`);
        }
        const bitmap = await createImageBitmap(await response.blob(), {
            colorSpaceConversion: 'none',
            premultiplyAlpha: 'none',
        });
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const context = canvas.getContext('2d', {willReadFrequently: true});
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
    }

    // The test contract: one picture, one size, the controls of the address, no camera.
    async function renderPictureOnce(module, parameters) {
        const image = await picturePixels(parameters.get('picture'));
        const renderer = new Renderer(module, readSize(parameters.get('size') || '640'));
        const refused = applyLook(renderer, parameters);
        if (refused.length > 0) {
            throw new Error(`The address's ${refused.join(', ')} cannot be taken.`);
        }
        renderer.render(image.data, image.width, image.height);
        show(renderer);
        document.body.dataset.ready = '1';
    }

    function cameraProblem(error) {
        switch (error.name) {
            case 'NotAllowedError':
            case 'SecurityError':
                return 'Glintara was not allowed to use the camera; allow it in the site ' +
                       'settings of your browser and reload the page.';
            case 'NotFoundError':
            case 'OverconstrainedError':
                return 'No camera was found; connect one and reload the page.';
            case 'NotReadableError':
                return 'The camera could not be started; another program may be using it.';
            default:
                return `The camera could not be opened (${error.message}).`;
        }
    }

    async function openCamera() {
        if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
            throw new Error('This browser offers the camera only to pages served over HTTPS ' +
                            'or from localhost.');
        }
        let stream;
        try {
            stream = await navigator.mediaDevices.getUserMedia({
                video: {width: {ideal: 640}, height: {ideal: 480}},
                audio: false,
            });
        } catch (error) {
            throw new Error(cameraProblem(error));
        }
        stream.getVideoTracks()[0].addEventListener('ended', () => {
            say('The camera stopped giving pictures; reload the page to start it again.');
        });
        const video = $('camera');
        video.srcObject = stream;
        await video.play();
        return video;
    }

    // Frames shown a second, counted over each second.
    class FrameRate {
        constructor() {
            this.since = performance.now();
            this.frames = 0;
        }
        count() {
            this.frames += 1;
            const now = performance.now();
            if (now - this.since >= 1000) {
                const rate = (this.frames * 1000) / (now - this.since);
                $('rate').textContent = `${rate.toFixed(1)} frames a second`;
                document.body.dataset.fps = rate.toFixed(1);
                this.since = now;
                this.frames = 0;
            }
        }
    }

    // Each new camera frame, once: grabbed as RGBA, rendered, shown.
    function runCamera(video, renderer) {
        const grab = document.createElement('canvas');
        const context = grab.getContext('2d', {willReadFrequently: true});
        const rate = new FrameRate();
        let shown = 0;
        const frame = () => {
            const width = video.videoWidth;
            const height = video.videoHeight;
            if (width > 0 && height > 0) {
                if (grab.width !== width || grab.height !== height) {
                    grab.width = width;
                    grab.height = height;
                }
                context.drawImage(video, 0, 0);
                const angle = renderer.angle;
                try {
                    renderer.render(context.getImageData(0, 0, width, height).data, width, height);
                } catch (error) {
                    say(`Glintara stopped: ${error.message}.`);
                    return;
                }
                show(renderer);
                shown += 1;
                document.body.dataset.angle = String(angle);
                document.body.dataset.sample = renderer.sample;
                document.body.dataset.frames = String(shown);
                rate.count();
                if (shown % 30 === 1) {
                    keepLook(renderer);  // about once a second
                }
            }
            next();
        };
        const next = () => {
            if (video.requestVideoFrameCallback) {
                video.requestVideoFrameCallback(frame);
            } else {
                waitForNewFrame(video, frame);
            }
        };
        next();
    }

    // Where requestVideoFrameCallback is missing: the next animation frame whose video time
    // has moved on.
    function waitForNewFrame(video, frame) {
        const time = video.currentTime;
        const check = () => (video.currentTime !== time ? frame() : requestAnimationFrame(check));
        requestAnimationFrame(check);
    }

    function listenForKeys(renderer) {
        document.addEventListener('keydown', (event) => {
            if ((event.key === 's' || event.key === 'S') && !event.ctrlKey && !event.metaKey &&
                !event.altKey) {
                renderer.toggleTurning();
            }
        });
    }

    // The mouse and touch on Capture: a press or a drag samples under the pointer, the wheel
    // or a pinch zooms, a right click or a second tap goes back to the middle.
    function listenForSteering(renderer) {
        const canvas = $('capture');
        const pointers = new Map();
        let pinchDistance = null;
        let lastTap = -Infinity;

        const pixelUnder = (event) => {
            const box = canvas.getBoundingClientRect();
            return {
                x: Math.floor(((event.clientX - box.left) * canvas.width) / box.width),
                y: Math.floor(((event.clientY - box.top) * canvas.height) / box.height),
            };
        };
        const distance = () => {
            const [a, b] = [...pointers.values()];
            return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY) || 1;
        };
        const steerTo = (event) => {
            const {x, y} = pixelUnder(event);
            renderer.steer(false, Math.max(0, x), Math.max(0, y), 0);
        };

        canvas.addEventListener('pointerdown', (event) => {
            if (event.button !== 0) {
                return;
            }
            canvas.setPointerCapture(event.pointerId);
            pointers.set(event.pointerId, event);
            if (event.pointerType === 'touch' && pointers.size === 1) {
                if (event.timeStamp - lastTap < DOUBLE_TAP_MS) {
                    renderer.steer(true, -1, -1, 0);
                    lastTap = -Infinity;
                    return;
                }
                lastTap = event.timeStamp;
            }
            if (pointers.size === 2) {
                pinchDistance = distance();
            } else if (pointers.size === 1) {
                steerTo(event);
            }
        });
        canvas.addEventListener('pointermove', (event) => {
            if (!pointers.has(event.pointerId)) {
                return;
            }
            pointers.set(event.pointerId, event);
            if (pointers.size === 2 && pinchDistance !== null) {
                const steps = Math.round(4 * Math.log2(distance() / pinchDistance));
                if (steps !== 0) {
                    renderer.steer(false, -1, -1, steps);
                    pinchDistance *= Math.pow(2, steps / 4);
                }
            } else if (pointers.size === 1) {
                steerTo(event);
            }
        });
        const release = (event) => {
            pointers.delete(event.pointerId);
            if (pointers.size < 2) {
                pinchDistance = null;
            }
        };
        canvas.addEventListener('pointerup', release);
        canvas.addEventListener('pointercancel', release);
        canvas.addEventListener('wheel', (event) => {
            event.preventDefault();
            if (event.deltaY !== 0) {
                renderer.steer(false, -1, -1, event.deltaY < 0 ? 1 : -1);
            }
        }, {passive: false});
        canvas.addEventListener('contextmenu', (event) => {
            event.preventDefault();
            renderer.steer(true, -1, -1, 0);
        });
    }

    // A file for the user to keep, named for the moment it was made.
    function download(blob, extension) {
        const stamp = new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = `glintara-${stamp}.${extension}`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    function webmType() {
        const types = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'];
        return types.find((type) => MediaRecorder.isTypeSupported(type));
    }

    // Record: the browser's MediaRecorder on the kaleidoscope canvas, kept as WebM.
    class Recording {
        constructor(button) {
            this.button = button;
            this.recorder = null;
        }
        get running() {
            return this.recorder !== null;
        }
        start() {
            const chunks = [];
            const type = webmType();
            this.recorder = new MediaRecorder($('glintara').captureStream(30), {mimeType: type});
            this.recorder.ondataavailable = (event) => chunks.push(event.data);
            this.recorder.onstop = () => download(new Blob(chunks, {type: 'video/webm'}), 'webm');
            this.recorder.start(1000);
            this.button.textContent = 'Stop recording';
        }
        stop() {
            if (this.recorder) {
                this.recorder.stop();
                this.recorder = null;
                this.button.textContent = 'Record';
            }
        }
    }

    // Music: the microphone, heard through an AudioWorklet (listener.js) by the renderer's own
    // analysis, so that the reactions in the look move the picture.
    class Music {
        constructor(renderer, button) {
            this.renderer = renderer;
            this.button = button;
            this.stream = null;
            this.context = null;
        }
        get running() {
            return this.stream !== null;
        }
        async start() {
            try {
                this.stream = await navigator.mediaDevices.getUserMedia({
                    audio: {echoCancellation: false, noiseSuppression: false, autoGainControl: false},
                    video: false,
                });
            } catch (error) {
                throw new Error(microphoneProblem(error));
            }
            this.context = new AudioContext();
            await this.context.audioWorklet.addModule('listener.js');
            this.renderer.startListening(this.context.sampleRate);
            const ear = new AudioWorkletNode(this.context, 'glintara-listener');
            ear.port.onmessage = (event) => this.renderer.listen(event.data);
            // Kept running by the graph, and heard by no one.
            const silence = this.context.createGain();
            silence.gain.value = 0;
            this.context.createMediaStreamSource(this.stream).connect(ear);
            ear.connect(silence).connect(this.context.destination);
            await this.context.resume();
            // With nothing in the look to move, the star steps on the beat.
            const reactions = this.renderer.controls.filter((c) => /^(beat|loudness)-/.test(c.name));
            if (reactions.every((c) => this.renderer.control(c) === 0)) {
                this.renderer.setControl(this.renderer.controlNamed('beat-angle'), 30);
            }
            this.button.setAttribute('aria-pressed', 'true');
        }
        stop() {
            for (const track of this.stream ? this.stream.getTracks() : []) {
                track.stop();
            }
            if (this.context) {
                this.context.close();
            }
            this.stream = null;
            this.context = null;
            this.button.setAttribute('aria-pressed', 'false');
        }
    }

    function microphoneProblem(error) {
        switch (error.name) {
            case 'NotAllowedError':
            case 'SecurityError':
                return 'Glintara was not allowed to use the microphone; allow it in the site ' +
                       'settings of your browser to let the music move the picture.';
            case 'NotFoundError':
            case 'OverconstrainedError':
                return 'No microphone was found for the music.';
            default:
                return `The microphone could not be opened (${error.message}).`;
        }
    }

    const KEPT_LOOK = 'glintara-look';

    // The look on screen, kept in the browser's storage for the next visit, and put in the
    // address bar, so that a bookmark or a copied address brings it back.
    function keepLook(renderer) {
        const query = lookQuery(renderer);
        document.body.dataset.look = query;
        try {
            localStorage.setItem(KEPT_LOOK, query);
        } catch {
            // storage may be turned off: the address still holds the look
        }
        const address = `${location.pathname}${query ? '?' + query : ''}`;
        if (`${location.pathname}${location.search}` !== address) {
            history.replaceState(null, '', address);
        }
    }

    // The look to start with: the address's, else the one kept from the last visit.
    function startingLook(parameters) {
        if ([...parameters.keys()].length > 0) {
            return parameters;
        }
        try {
            return new URLSearchParams(localStorage.getItem(KEPT_LOOK) || '');
        } catch {
            return new URLSearchParams();
        }
    }

    function listenToButtons(renderer) {
        const glintara = $('glintara');
        const record = $('record');
        const recording = new Recording(record);
        const fill = renderer.controlNamed('fill');
        const fillButton = $('fill');
        // The canvas: the size menu's; in full screen with the fill, the screen's own pixels,
        // the few past it (a side not a multiple of 8) cropped by the page.
        const size = () => {
            const filledScreen = document.fullscreenElement === glintara && renderer.control(fill);
            glintara.classList.toggle('covering', Boolean(filledScreen));
            if (!filledScreen) {
                return readSize($('size').value);
            }
            const scale = window.devicePixelRatio || 1;
            return covering(window.innerWidth * scale, window.innerHeight * scale);
        };
        const resize = () => {
            const wanted = size();
            if (wanted.width !== renderer.width || wanted.height !== renderer.height) {
                recording.stop();  // a recording keeps one size
                renderer.resize(wanted);
            }
        };
        const showFill = () => fillButton.setAttribute('aria-pressed', String(Boolean(renderer.control(fill))));
        showFill();
        fillButton.addEventListener('click', () => {
            renderer.setControl(fill, renderer.control(fill) ? 0 : 1);
            showFill();
            resize();
            keepLook(renderer);
        });
        document.addEventListener('fullscreenchange', resize);
        window.addEventListener('resize', resize);
        const toggleFullScreen = () => {
            if (document.fullscreenElement) {
                document.exitFullscreen();
            } else if (glintara.requestFullscreen) {
                glintara.requestFullscreen();
            }
        };
        $('fullscreen').addEventListener('click', toggleFullScreen);
        glintara.addEventListener('dblclick', toggleFullScreen);
        $('copy-link').addEventListener('click', async () => {
            keepLook(renderer);
            try {
                await navigator.clipboard.writeText(location.href);
                say('The link to this look is copied.');
            } catch {
                say(`The link to this look: ${location.href}`);
            }
        });
        $('snapshot').addEventListener('click', () => {
            glintara.toBlob((blob) => blob && download(blob, 'png'), 'image/png');
        });

        if (typeof MediaRecorder === 'undefined' || !webmType()) {
            record.disabled = true;
            record.title = 'This browser cannot record WebM.';
        }
        record.addEventListener('click', () => (recording.running ? recording.stop() : recording.start()));
        $('size').addEventListener('change', resize);

        const musicButton = $('music');
        const music = new Music(renderer, musicButton);
        if (typeof AudioWorkletNode === 'undefined') {
            musicButton.disabled = true;
            musicButton.title = 'This browser cannot listen to the microphone for the page.';
        }
        musicButton.addEventListener('click', async () => {
            if (music.running) {
                music.stop();
                return;
            }
            try {
                await music.start();
                keepLook(renderer);
            } catch (error) {
                music.stop();
                say(error.message);
            }
        });
    }

    function disableControls() {
        for (const control of document.querySelectorAll('nav button, nav select')) {
            control.disabled = true;
        }
    }

    async function main() {
        if (!webAssemblySimd()) {
            disableControls();
            say('This browser cannot run Glintara: it needs WebAssembly with SIMD, which ' +
                'current Chrome, Edge, Firefox and Safari have.');
            return;
        }
        let module;
        try {
            module = await createGlintara();
        } catch (error) {
            disableControls();
            say('The renderer could not be loaded; serve this folder with a web server ' +
                `rather than opening the file (${error.message || error}).`);
            return;
        }
        const parameters = new URLSearchParams(location.search);
        try {
            if (parameters.has('picture')) {
                await renderPictureOnce(module, parameters);
                return;
            }
            const video = await openCamera();
            const renderer = new Renderer(module, readSize($('size').value));
            const refused = applyLook(renderer, startingLook(parameters));
            if (refused.length > 0) {
                say(`The address's ${refused.join(', ')} cannot be taken; the rest is shown.`);
            }
            listenForKeys(renderer);
            listenForSteering(renderer);
            listenToButtons(renderer);
            runCamera(video, renderer);
        } catch (error) {
            disableControls();
            say(error.message);
            document.body.dataset.failed = '1';
        }
    }

    main();
})();

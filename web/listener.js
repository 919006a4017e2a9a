// The page's ear: an AudioWorklet processor that mixes the microphone's channels to mono (their
// mean) and posts them to the page in blocks of 512 samples, about a hundredth of a second,
// where the renderer's analysis hears them.
'use strict';

const BLOCK = 512;

class GlintaraListener extends AudioWorkletProcessor {
    constructor() {
        super();
        this.block = new Float32Array(BLOCK);
        this.filled = 0;
    }

    process(inputs) {
        const channels = inputs[0];
        if (channels && channels.length > 0) {
            const frames = channels[0].length;
            for (let i = 0; i < frames; i += 1) {
                let sum = 0;
                for (const channel of channels) {
                    sum += channel[i];
                }
                this.block[this.filled] = sum / channels.length;
                this.filled += 1;
                if (this.filled === BLOCK) {
                    this.port.postMessage(this.block.slice());
                    this.filled = 0;
                }
            }
        }
        return true;
    }
}

registerProcessor('glintara-listener', GlintaraListener);

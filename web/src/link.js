// SPDX-License-Identifier: MIT
// Links that carry a program, and the input prepared for it: the UTF-8 bytes
// of each, compressed (deflate-raw), in base64url, in the fragment:
// #p=PROGRAM or #p=PROGRAM&i=INPUT, and a step of a walk through its run
// after them, &step=N&by=statement|expression|symbol, N counted from 1. A link is inflated with a cap on the
// bytes it gives, and its text is taken exactly, a byte order mark included.

export class LinkError extends Error {}

const kForm = /^#p=([A-Za-z0-9_-]*)(?:&i=([A-Za-z0-9_-]*))?(?:&step=([1-9][0-9]{0,8})&by=(statement|expression|symbol))?$/;

const encoder = new TextEncoder();

function base64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unbase64url(text) {
  if (text.length % 4 === 1) throw new LinkError('the link is damaged: it is cut short');
  try {
    return Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  } catch {
    throw new LinkError('the link is damaged: it is not base64');
  }
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The bytes that packed inflates to, refused as soon as they pass cap.
async function inflate(packed, cap) {
  const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let length = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch {
      throw new LinkError('the link is damaged: its program does not unpack');
    }
    if (step.done) break;
    length += step.value.length;
    if (length > cap) {
      reader.cancel().catch(() => {});
      throw new LinkError(`the link's program is longer than ${cap} bytes, more than a run takes`);
    }
    parts.push(step.value);
  }
  const all = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

async function unpack(text, cap) {
  const packed = unbase64url(text);
  if (packed.length === 0) throw new LinkError('the link is damaged: it holds no program');
  const bytes = await inflate(packed, cap);
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    throw new LinkError('the link is damaged: its program is not UTF-8 text');
  }
}

export const isLink = (hash) => hash.startsWith('#p=');

// The fragment for program and input, and the step { step, by } when given.
export async function packLink(program, input, at = null) {
  let hash = `#p=${base64url(await deflate(encoder.encode(program)))}`;
  if (input !== '') hash += `&i=${base64url(await deflate(encoder.encode(input)))}`;
  if (at) hash += `&step=${at.step}&by=${at.by}`;
  return hash;
}

// { program, input, at } from a fragment made by packLink, at the step or
// null; a LinkError says why not.
export async function unpackLink(hash, cap) {
  const m = kForm.exec(hash);
  if (!m) throw new LinkError('the link is damaged: it is not of the form #p=...');
  const program = await unpack(m[1], cap);
  const input = m[2] === undefined ? '' : await unpack(m[2], cap);
  return { program, input, at: m[3] === undefined ? null : { step: Number(m[3]), by: m[4] } };
}

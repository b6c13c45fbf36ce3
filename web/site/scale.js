// The page's picture worker: decodes a picture file and scales it to cover
// the program's screen, centred, on black, as scripts/run.sh has ImageMagick
// do it. It works here so that a large photo keeps the page's main thread
// free while it is decoded and scaled.
//
// Message in:  {id, file, width, height}
// Message out: {id, picture} an ImageBitmap of width x height, or
//              {id, error} the reason the file could not be read as a picture
'use strict';

self.onmessage = async ({data: {id, file, width, height}}) => {
  let bitmap = null;
  try {
    // The photo turned the way it was taken (its orientation tag).
    bitmap = await createImageBitmap(file, {imageOrientation: 'from-image'});
    // Cover: the smaller scale that fills both sides; the middle is kept.
    const scale = Math.max(width / bitmap.width, height / bitmap.height);
    const part = [width / scale, height / scale];
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = '#000';  // transparent parts on black
    context.fillRect(0, 0, width, height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(bitmap, (bitmap.width - part[0]) / 2, (bitmap.height - part[1]) / 2, part[0], part[1],
                      0, 0, width, height);
    const picture = canvas.transferToImageBitmap();
    postMessage({id, picture}, [picture]);
  } catch (error) {
    postMessage({id, error: error && error.name ? error.name : String(error)});
  } finally {
    if (bitmap)
      bitmap.close();
  }
};

/** One frame of a screen, window or tab the user picks to share, as a PNG blob. */
export async function browserScreenshot(): Promise<Blob> {
  const media = navigator.mediaDevices;
  if (!media?.getDisplayMedia) {
    throw new Error('This browser cannot share a screen. Type the question below instead.');
  }
  // Velmo's own tab is not offered: a screenshot question reads the meeting, not Velmo.
  const stream = await media.getDisplayMedia({
    video: true,
    audio: false,
    selfBrowserSurface: 'exclude',
  } as DisplayMediaStreamOptions);
  try {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = stream;
    await video.play();
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const drawing = canvas.getContext('2d');
    if (!drawing)
      throw new Error('This browser cannot read the shared screen. Type the question below instead.');
    drawing.drawImage(video, 0, 0, canvas.width, canvas.height);
    stream.getTracks().forEach((track) => track.stop());
    return await new Promise<Blob>((done, fail) =>
      canvas.toBlob(
        (blob) =>
          blob
            ? done(blob)
            : fail(new Error('The shared screen could not be read. Try the screenshot again.')),
        'image/png',
      ),
    );
  } finally {
    stream.getTracks().forEach((track) => track.stop());
  }
}

import { useState } from 'react';

import { VIDEO_ORIGIN } from '../../config';
import type { Picture } from './guideSteps';

// The pictures are made with the videos and served beside them, from the origin that the
// desktop app's content policy admits for the guide's media.
export const pictureAddress = (name: string) => `${VIDEO_ORIGIN}/guide/${name}.webp`;

/** A picture of the written guide; pressing it shows it large until pressed again. */
export function GuidePicture({ picture }: { picture: Picture }) {
  const [large, setLarge] = useState(false);
  const [missing, setMissing] = useState(false);
  const narrow = picture.narrow ? ' ve-guide-picture-narrow' : '';
  if (missing) {
    return (
      <div
        className={`ve-guide-picture ve-guide-picture-missing${narrow}`}
        role="img"
        aria-label={picture.alt}
      >
        The picture "{picture.alt}" could not be loaded. The steps beside it say the same.
      </div>
    );
  }
  return (
    <>
      <button
        type="button"
        className={`ve-guide-picture${narrow}`}
        title="Click to enlarge"
        onClick={() => setLarge(true)}
      >
        <img
          src={pictureAddress(picture.name)}
          alt={picture.alt}
          loading="lazy"
          onError={() => setMissing(true)}
        />
      </button>
      {large && (
        <div
          className="ve-lightbox"
          role="dialog"
          aria-modal="true"
          aria-label={picture.alt}
          onClick={() => setLarge(false)}
        >
          <img src={pictureAddress(picture.name)} alt={picture.alt} />
        </div>
      )}
    </>
  );
}

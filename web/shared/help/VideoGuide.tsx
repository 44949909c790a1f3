import { Play } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { CHAPTERS, chapterFiles, chapterIndex } from './chapters';
import './help.css';

interface VideoGuideProps {
  /** The chapter to show first; an unknown id shows the first chapter. */
  first?: string;
  /** Start playing as soon as the guide is shown. */
  playAtOnce?: boolean;
  /** Inside the help dialog the list is narrower and moves under the player sooner. */
  inDialog?: boolean;
}

// What the guide's videos are encoded as (H.264 and AAC in MP4).
const VIDEO_TYPE = 'video/mp4; codecs="avc1.42E01E, mp4a.40.2"';

/**
 * Whether the service says that a guide's file is absent (a build or an install without the
 * guide's media), rather than not answering at all.
 */
async function absentFromService(address: string): Promise<boolean> {
  try {
    const response = await fetch(address, { method: 'HEAD', cache: 'no-store' });
    return response.status === 404;
  } catch {
    return false;
  }
}

function canPlayGuideVideos(): boolean {
  if (typeof document === 'undefined') return true;
  const probe = document.createElement('video');
  // jsdom has no media stack at all; say nothing rather than guess there.
  return typeof probe.canPlayType !== 'function' || probe.canPlayType(VIDEO_TYPE) !== '';
}

/** The narrated videos: the player beside the list of chapters. */
export function VideoGuide({ first, playAtOnce = false, inDialog = false }: VideoGuideProps) {
  const [current, setCurrent] = useState(() => chapterIndex(first));
  const [failed, setFailed] = useState<ReadonlySet<string>>(new Set());
  // Chapters whose video the service does not have (not built, or not installed).
  const [absent, setAbsent] = useState<ReadonlySet<string>>(new Set());
  const [captionsFailed, setCaptionsFailed] = useState<ReadonlySet<string>>(new Set());
  const [playable] = useState(canPlayGuideVideos);
  const video = useRef<HTMLVideoElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const playIn = (ms: number) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      try {
        // Playing without a user's gesture may be refused; the user presses play instead.
        video.current?.play()?.catch(() => undefined);
      } catch {
        // as above
      }
    }, ms);
  };

  useEffect(() => {
    if (playAtOnce) playIn(150);
    return () => clearTimeout(timer.current);
    // Only when the guide is first shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choose = (index: number) => {
    setCurrent(index);
    playIn(50);
  };

  const chapter = CHAPTERS[current];
  const files = chapterFiles(chapter.id);
  const markFailed = (set: ReadonlySet<string>, id: string) => new Set([...set, id]);
  const videoFailed = (id: string, address: string) => {
    void absentFromService(address).then((isAbsent) => {
      if (isAbsent) setAbsent((set) => markFailed(set, id));
      else setFailed((set) => markFailed(set, id));
    });
  };

  return (
    <div className={`ve-video-guide${inDialog ? ' ve-video-guide-dialog' : ''}`}>
      <div className="ve-video-main">
        <div className="ve-video-frame">
          {!playable ? (
            <VideoMessage
              title="This browser cannot play the guide's videos"
              text="They are MP4 files with H.264 video and AAC sound. Open Velmo in another browser, or read the written guide in How to use, which covers every step too."
            />
          ) : absent.has(chapter.id) ? (
            <VideoMessage
              title="This video is not installed"
              text="This copy of Velmo came without the guide's videos. The written guide in How to use covers every step too."
            />
          ) : failed.has(chapter.id) ? (
            <VideoMessage
              title="The video could not be loaded"
              text="Check your internet connection and try again. The written guide in How to use covers every step too."
            />
          ) : (
            <video
              key={chapter.id}
              ref={video}
              className="ve-video"
              src={files.video}
              poster={files.poster}
              controls
              playsInline
              preload="metadata"
              crossOrigin="anonymous"
              onError={() => videoFailed(chapter.id, files.video)}
              onEnded={() => {
                if (current < CHAPTERS.length - 1) choose(current + 1);
              }}
            >
              <track
                kind="captions"
                src={files.captions}
                label="English"
                srcLang="en"
                default
                ref={(track) => {
                  // React hands a <track> no error events of its own.
                  if (!track) return;
                  // "default" alone leaves the captions off in WebKit, which follows the
                  // system's caption preference instead; the guide's captions are on.
                  if (track.track) track.track.mode = 'showing';
                  const failed = () => setCaptionsFailed((set) => markFailed(set, chapter.id));
                  track.addEventListener('error', failed);
                  return () => track.removeEventListener('error', failed);
                }}
              />
            </video>
          )}
        </div>
        {captionsFailed.has(chapter.id) && !failed.has(chapter.id) && !absent.has(chapter.id) && (
          <p className="ve-video-note" role="status">
            The captions of this chapter could not be loaded; the video plays without them.
          </p>
        )}
        <div className="ve-video-caption">
          <span className="ve-video-badge">
            Chapter {current + 1} of {CHAPTERS.length}
          </span>
          <h3>{chapter.title}</h3>
          <p>{chapter.subtitle}</p>
        </div>
      </div>
      <nav className="ve-chapter-list" aria-label="Video guides">
        <ul>
          {CHAPTERS.map((item, index) => (
            <li key={item.id}>
              <ChapterButton index={index} current={index === current} onChoose={() => choose(index)} />
            </li>
          ))}
        </ul>
      </nav>
    </div>
  );
}

function VideoMessage({ title, text }: { title: string; text: string }) {
  return (
    <div className="ve-video-message" role="alert">
      <Play size={30} aria-hidden="true" />
      <strong>{title}</strong>
      <span>{text}</span>
    </div>
  );
}

function ChapterButton({
  index,
  current,
  onChoose,
}: {
  index: number;
  current: boolean;
  onChoose: () => void;
}) {
  const chapter = CHAPTERS[index];
  const Icon = chapter.icon;
  const [thumbnail, setThumbnail] = useState(true);
  return (
    <button
      type="button"
      className={`ve-chapter${current ? ' ve-chapter-current' : ''}`}
      aria-current={current ? 'true' : undefined}
      onClick={onChoose}
    >
      <span className="ve-chapter-thumb">
        {thumbnail && (
          <img
            src={chapterFiles(chapter.id).poster}
            alt=""
            loading="lazy"
            onError={() => setThumbnail(false)}
          />
        )}
        <Play size={16} className="ve-chapter-play" aria-hidden="true" />
      </span>
      <span className="ve-chapter-text">
        <strong>
          <Icon size={14} aria-hidden="true" /> {index + 1}. {chapter.title}
        </strong>
        <span>{chapter.subtitle}</span>
        <em>{chapter.length}</em>
      </span>
    </button>
  );
}

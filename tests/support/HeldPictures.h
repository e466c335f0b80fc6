// Pictures held before a camera by a hand, as frames at t seconds: shaken, brought nearer and
// further while turned, or held before a room the camera pans across; and sensor noise. The
// program tests and the face-match bench make their hostile sequences from the sample video's
// frames with these. Every motion is a function of t alone, so a sequence is the same each run.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace HeldPictures {

// Shifted by a few hundredths of its size, turned by up to 2° and scaled by 1.5 %, at a
// hand's three to eleven times a second.
inline cv::Mat shaken(const cv::Mat &picture, double t)
{
    const double w = picture.cols, h = picture.rows;
    const double dx = w * (0.015 * std::sin(2 * M_PI * 4.7 * t) + 0.008 * std::sin(2 * M_PI * 9.1 * t + 0.7));
    const double dy = h * (0.012 * std::sin(2 * M_PI * 5.9 * t + 1.3) + 0.006 * std::sin(2 * M_PI * 11.3 * t));
    const double degrees = 2.0 * std::sin(2 * M_PI * 3.7 * t + 0.4);
    const double scale = 1 + 0.015 * std::sin(2 * M_PI * 6.3 * t);
    cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(float(w / 2), float(h / 2)), degrees, scale);
    move.at<double>(0, 2) += dx;
    move.at<double>(1, 2) += dy;
    cv::Mat shown;
    cv::warpAffine(picture, shown, move, picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return shown;
}

// Brought nearer and further (±22 % in size, every 1.4 s) while turned about its upright axis
// (one edge up to 7 % nearer than the other, every 1.9 s).
inline cv::Mat nearerTurned(const cv::Mat &picture, double t)
{
    const float w = float(picture.cols), h = float(picture.rows);
    const float scale = float(1 + 0.22 * std::sin(2 * M_PI * t / 1.4));
    const float turn = float(0.07 * std::sin(2 * M_PI * t / 1.9));
    const cv::Point2f middle(w / 2, h / 2);
    const auto at = [&](float x, float y, float nearer) {
        return middle + cv::Point2f((x - middle.x) * scale * (1 + nearer), (y - middle.y) * scale * (1 + nearer));
    };
    const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[] = {at(0, 0, -turn), at(w, 0, turn), at(w, h, turn), at(0, h, -turn)};
    cv::Mat shown;
    cv::warpPerspective(
        picture, shown, cv::getPerspectiveTransform(from, to), picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return shown;
}

// A print of the picture (four fifths of its size) in a shaking hand before a room that the
// camera pans across: the face and what is around it move apart.
inline cv::Mat onMovingBackground(const cv::Mat &picture, const cv::Mat &room, double t)
{
    const int w = picture.cols, h = picture.rows;
    cv::Mat background;
    cv::resize(room, background, cv::Size(w + 120, h + 80), 0, 0, cv::INTER_LINEAR);
    const int bx = int(60 + 55 * std::sin(2 * M_PI * t / 2.1)), by = int(40 + 35 * std::sin(2 * M_PI * t / 1.3));
    cv::Mat shown = background(cv::Rect(bx, by, w, h)).clone();
    cv::Mat print;
    cv::resize(shaken(picture, t), print, cv::Size(w * 4 / 5, h * 4 / 5), 0, 0, cv::INTER_AREA);
    const int px = (w - print.cols) / 2 + int(12 * std::sin(2 * M_PI * 2.3 * t)),
              py = (h - print.rows) / 2 + int(9 * std::sin(2 * M_PI * 3.1 * t + 0.5));
    print.copyTo(shown(cv::Rect(px, py, print.cols, print.rows)));
    return shown;
}

// Sensor noise as a camera adds it, from `noise` (seeded by the caller).
inline cv::Mat grainy(const cv::Mat &shown, cv::RNG &noise)
{
    cv::Mat grain(shown.size(), CV_16SC3), noisy, out;
    noise.fill(grain, cv::RNG::NORMAL, 0, 3);
    shown.convertTo(noisy, CV_16SC3);
    noisy += grain;
    noisy.convertTo(out, CV_8UC3);
    return out;
}

} // namespace HeldPictures

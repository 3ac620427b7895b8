#pragma once
// What the objects of one page keep of their picture files, in one place: which dots each
// object holds (see LayerPicture), which objects share them, and reading more when a move
// or a resize shows dots that are not held or the file changes. Every pass is linear in
// the page's objects (sorting the parts of one file aside), so a page of many pictures
// opens and draws in time proportional to its size.
#include "LayerInfo.h"
#include <QHash>
#include <QString>

class CLayerPictures {
public:
    // Reads the pictures of a page just parsed, each file decoded once for all the
    // objects that name it. An object whose file does not load is left without a picture
    // (its path and rectangle stay, so that saving the page again keeps them), and that
    // failed read is remembered like any other. Earlier failed reads are forgotten.
    void Open(LayerList& layers);
    // Before every paint and download. A file that changed since the read its objects'
    // pictures came from, on which an object shows dots it does not hold (after a move
    // or resize), or whose objects have no picture yet, is read again, once, and every
    // object on it takes its picture from that read: what opening the page afresh would
    // give it. A file whose read failed is not read again until it changes, an object on
    // it is modified (Forget) or the page is opened again; its objects keep what they
    // had. One stat per file named, and nothing read, when nothing changed. True when a
    // read gave objects their pictures (what is drawn may have changed).
    bool Update(LayerList& layers);
    // A picture file chosen for probe, an object being added or modified that is not in
    // layers (except: the object it replaces, or nullptr): decoded once, probe becomes a
    // bitmap object on it whose rectangle takes the picture's size, and every other
    // object of layers on that file takes its picture from the same read, as the next
    // Update would. false, with nothing changed, when the file does not load.
    bool Choose(LayerList& layers, _LAYER_INFO& probe, const QString& strPath, const _LAYER_INFO* except);
    // An object that names strPath was modified: the file may be read again.
    void Forget(const QString& strPath);
    // Forgets every failed read (a new page).
    void Clear();

private:
    // Decodes the file once and gives each of objects its picture from this read (Give).
    // A read that fails, or finds no memory for a part, is remembered with the stamp the
    // file had before it; the objects keep what they had. True when they took the read.
    bool Read(const QString& strPath, const std::vector<_LAYER_INFO*>& objects);
    // Gives each of objects its picture from the decoded file: the part that holds what
    // it shows, or none of the dots when it shows none. Parts held from a read of the
    // file as it still is (stamp) are shared again rather than taken anew. false, with
    // nothing changed, when there is no memory for a part.
    static bool Give(const CxPictureFile& file, const PictureStamp& stamp, const std::vector<_LAYER_INFO*>& objects);

    QHash<QString, PictureStamp> m_failed; // files whose read failed, as they were then
};

// Groups the rectangles into parts that hold them (no rectangles, no parts): one part for
// all when their bounding rectangle costs no more dots than they do apart; otherwise,
// taken by their top and left edges, each joins the part before it when the two together
// cost no more than apart.
// So the parts never hold more dots than the rectangles do in all, nor than their bounding
// rectangle. Equal rectangles share a part. Returns the part of each rectangle.
// O(n log n).
std::vector<std::size_t> GroupPictureParts(const std::vector<QRect>& shown, std::vector<QRect>& parts);

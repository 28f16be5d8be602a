"""A small scene whose picture tells where in it the user stands."""

import collections

import numpy as np

from gallery.cloud import Cloud
from harness.geometry import Pose

FLOOR_Y = -0.5
LAUNCH_SPEED = 9.44  # of a teleport, in a scene of this size

Place = collections.namedtuple("Place", "x y z yaw")

# Each has a colour of its own, which nothing else in the scene or its markers has.
_BEACONS = {
    (1, 0, 0): (-9, 5, -6), (0, 1, 0): (-5, 0.8, -12), (0, 0, 1): (-1.5, 4.5, -13),
    (0, 1, 1): (2, 0.8, -13), (1, 0, 1): (5, 5, -12), (1, 1, 0): (9, 0.8, -6),
}


def _sheet(cloud, corner, across, along, shade):
    """Dense enough to be solid."""
    u, v = np.meshgrid(*(np.linspace(0, 1, round(np.linalg.norm(side) / 0.1) + 1)
                         for side in (across, along)))
    cloud.add(corner + np.outer(u, across) + np.outer(v, along), shade, 0.07, 0.01,
              np.cross(across, along))


def splat_file(wall=False):
    """A strip of floor ahead of the origin and beacons beyond it; on request a wall to the right."""
    cloud = Cloud()
    cloud.add([(-17.5,) * 3, (17.5,) * 3], 0, 0.01)  # these make its radius 30 m
    cloud.add(list(_BEACONS.values()), np.array(list(_BEACONS)), 0.2)
    _sheet(cloud, (-1.5, FLOOR_Y, 0), (3, 0, 0), (0, 0, -7), 0.3)
    if wall:
        _sheet(cloud, (0.4, 1, -2), (1.2, 0, 0), (0, 1.2, 0), 0.12)
    return cloud.splat_file()


def at(x, y, z):
    """A point of the scene, as a document writes it."""
    return [x, y, -z]


def pixel(eye, point, size):
    """Where an eye with the headset's usual field of view sees a point: column and row."""
    x, y, z = eye.from_stage(point)
    return (1 + np.array([x, -y]) / -z) * size / 2


def _sightings(picture):
    for colour, position in _BEACONS.items():
        lit = np.array(colour, bool)
        weights = np.clip(picture[..., lit].min(axis=2) - picture[..., ~lit].max(axis=2) - 100, 0, None)
        if weights.any() and weights[4:-4, 4:-4].sum() == weights.sum():
            rows, columns = np.indices(weights.shape) + 0.5
            yield position, np.array([np.average(each, weights=weights) for each in (columns, rows)])


def locate(headset):
    """The head's place and heading in the scene, from where its eyes saw the beacons last.

    The head must be level.
    """
    pictures = np.hsplit(headset.capture_eyes().astype(int), 2)
    offsets = [headset.head.from_stage(eye.position) for eye, _ in headset.frame.eyes]
    seen = [(offset, *sighting) for offset, picture in zip(offsets, pictures)
            for sighting in _sightings(picture)]
    assert len(seen) >= 4, "too few beacons are in sight"

    def errors(place):
        head = Pose.at(*place)
        return np.concatenate([
            pixel(Pose(head.to_stage(offset), head.orientation), beacon, len(pictures[0])) - where
            for offset, beacon, where in seen])

    toward = np.mean([beacon for _, beacon, _ in seen], axis=0)
    place = np.array([0, 1.6, 0, np.degrees(np.arctan2(-toward[0], -toward[2]))])
    for _ in range(20):
        slopes = np.transpose([(errors(place + step) - errors(place)) * 1e3 for step in np.eye(4) / 1e3])
        place -= np.linalg.lstsq(slopes, errors(place), rcond=None)[0] / 2
    assert np.abs(errors(place)).max() < 1, "no place explains the picture"
    return Place(*place)
